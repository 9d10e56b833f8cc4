#pragma once
// What a kept picture takes in the store's file. Pictures have a budget of their own, apart
// from the text's size limit: the text is measured as the file's pages in use less what the
// pictures take, so that a picture never makes a topic give way. A picture's share is counted
// from its size the way SQLite lays a row out (the bytes row's overflow pages, its part in a
// table page, its rows of address and use), so that no page of the file has to be read to
// know it.
#include <cstdint>

namespace quorvan::store {

// At most this many bytes of a picture are kept.
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{8} << 20;

// Bytes of the file that a picture of size bytes at an address of urlBytes bytes takes, for
// the file's page size.
std::int64_t pictureFileBytes(std::int64_t size, std::int64_t urlBytes, std::int64_t pageSize);

}  // namespace quorvan::store
