// The in-memory cache of drawn pictures: by address, width and mode; least recently used first
// out, within bytes and entries.
#include <gtest/gtest.h>

#include "image/picture_cache.h"

namespace quorvan::image {
namespace {

// A drawn picture of about n bytes.
std::shared_ptr<const Rendered> sized(std::size_t n) {
  SixelPicture s{{1, 1}, std::string(n, '~')};
  return std::make_shared<const Rendered>(Rendered{DrawMode::sixel, {1, 1}, std::move(s)});
}

TEST(PictureCache, KeyedByAddressWidthAndMode) {
  PictureCache cache;
  const auto a = sized(10);
  cache.put({"https://x/a.png", 80, DrawMode::cellsDirect}, a);
  EXPECT_EQ(cache.find({"https://x/a.png", 80, DrawMode::cellsDirect}), a);
  EXPECT_EQ(cache.find({"https://x/a.png", 81, DrawMode::cellsDirect}), nullptr);
  EXPECT_EQ(cache.find({"https://x/a.png", 80, DrawMode::cells256}), nullptr);
  EXPECT_EQ(cache.find({"https://x/b.png", 80, DrawMode::cellsDirect}), nullptr);
  // Put again under the same key: replaced, counted once.
  const auto b = sized(20);
  cache.put({"https://x/a.png", 80, DrawMode::cellsDirect}, b);
  EXPECT_EQ(cache.find({"https://x/a.png", 80, DrawMode::cellsDirect}), b);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes(), b->bytes() + std::string("https://x/a.png").size());
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.find({"https://x/a.png", 80, DrawMode::cellsDirect}), nullptr);
}

TEST(PictureCache, LeastRecentlyUsedGoFirst) {
  const std::size_t each = sized(1000)->bytes() + 1;  // key "a".."d": one byte of address
  PictureCache cache(each * 3, 100);
  for (const char* url : {"a", "b", "c"}) cache.put({url, 80, DrawMode::kitty}, sized(1000));
  ASSERT_NE(cache.find({"a", 80, DrawMode::kitty}), nullptr);  // a is now the most recent
  cache.put({"d", 80, DrawMode::kitty}, sized(1000));         // b goes
  EXPECT_EQ(cache.find({"b", 80, DrawMode::kitty}), nullptr);
  for (const char* url : {"a", "c", "d"}) EXPECT_NE(cache.find({url, 80, DrawMode::kitty}), nullptr) << url;
  EXPECT_EQ(cache.bytes(), each * 3);
}

TEST(PictureCache, BoundedByEntriesAndTooLargeNotKept) {
  PictureCache few(1 << 20, 2);
  for (const char* url : {"a", "b", "c"}) few.put({url, 80, DrawMode::kitty}, sized(1));
  EXPECT_EQ(few.size(), 2u);
  EXPECT_EQ(few.find({"a", 80, DrawMode::kitty}), nullptr);

  PictureCache small(100, 10);
  small.put({"a", 80, DrawMode::kitty}, sized(10));
  small.put({"huge", 80, DrawMode::kitty}, sized(1000));
  EXPECT_EQ(small.find({"huge", 80, DrawMode::kitty}), nullptr);
  EXPECT_NE(small.find({"a", 80, DrawMode::kitty}), nullptr);  // nothing pushed out for it
  small.put({"a", 80, DrawMode::kitty}, nullptr);               // nothing: the entry goes
  EXPECT_EQ(small.size(), 0u);
}

}  // namespace
}  // namespace quorvan::image
