// Picture captions found in a paragraph of a post, as the page readers write them.
#include <gtest/gtest.h>

#include "app/pictures.h"

namespace quorvan::app {
namespace {

TEST(PictureCaptions, AddressesInOrder) {
  struct Case {
    std::string_view paragraph;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"[图片: https://img.example/a.png]", {"https://img.example/a.png"}},
      {"[图片 截图: /upload/b.jpg]", {"/upload/b.jpg"}},
      {"前 [图片 a: /1.png] 中 [图片: /2.gif] 后", {"/1.png", "/2.gif"}},
      // An alt with ": " of its own: the address is what follows the last one.
      {"[图片 注意: 看这里: /3.webp]", {"/3.webp"}},
      {"[图片 没有地址]", {}},
      {"[图片: ]", {}},
      {"[图片: a b.png]", {}},
      {"[图片: /cut-off.png", {}},
      {"纯文字", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paragraph));
    EXPECT_EQ(captionURLs(c.paragraph), c.want);
  }
}

}  // namespace
}  // namespace quorvan::app
