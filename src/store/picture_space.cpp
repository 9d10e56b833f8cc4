#include "store/picture_space.h"

namespace quorvan::store {

namespace {

// Bytes of SQLite's variable-length integer for v >= 0.
std::int64_t varintBytes(std::int64_t v) {
  std::int64_t n = 1;
  while (v >= 0x80 && n < 9) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Room for what the other tables hold of one picture: its row in pictures (key, address,
// size, share, two times) with the address index and the use index, and a row of
// picture_topics with its index, each with the page's cell pointer and a little slack.
constexpr std::int64_t kRowsOverhead = 128;

}  // namespace

std::int64_t pictureFileBytes(std::int64_t size, std::int64_t urlBytes, std::int64_t pageSize) {
  if (size < 0) size = 0;
  // The row of picture_bytes: a header of its length, the key's place (the key is the row id)
  // and the blob's type, then the blob.
  const std::int64_t payload = 2 + varintBytes(2 * size + 12) + size;
  // SQLite's rule for a table page's cells: a payload of up to maxLocal bytes stays in the
  // page; a longer one keeps minLocal bytes or a little more there and the rest goes to
  // overflow pages of usable - 4 bytes each.
  const std::int64_t usable = pageSize;
  const std::int64_t maxLocal = usable - 35;
  const std::int64_t minLocal = (usable - 12) * 32 / 255 - 23;
  std::int64_t local = payload;
  std::int64_t overflowPages = 0;
  if (payload > maxLocal) {
    const std::int64_t k = minLocal + (payload - minLocal) % (usable - 4);
    local = k <= maxLocal ? k : minLocal;
    overflowPages = (payload - local + usable - 5) / (usable - 4);
  }
  // The cell: its length, its key (up to 9 bytes each) and its pointer in the page.
  const std::int64_t cell = local + 9 + 9 + 2;
  return overflowPages * pageSize + cell + 2 * urlBytes + kRowsOverhead;
}

}  // namespace quorvan::store
