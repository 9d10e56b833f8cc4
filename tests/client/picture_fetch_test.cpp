// Which picture addresses are fetched, and the Referer they carry.
#include "client/picture_fetch.h"

#include <gtest/gtest.h>

namespace quorvan::client {
namespace {

TEST(PictureFetch, AddressesAreCheckedAgainstTheSite) {
  struct Case {
    std::string_view base, url;
    PictureURLCheck want;
  };
  const Case cases[] = {
      {"https://bbs.example", "https://img.example/a.png", PictureURLCheck::ok},
      {"https://bbs.example", "HTTPS://img.example/a.png", PictureURLCheck::ok},
      {"https://bbs.example", "http://img.example/a.png", PictureURLCheck::insecure},
      {"https://bbs.example", "HTTP://bbs.example/a.png", PictureURLCheck::insecure},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/a.png", PictureURLCheck::ok},
      {"http://127.0.0.1:8080", "https://img.example/a.png", PictureURLCheck::ok},
      {"https://bbs.example", "/a.png", PictureURLCheck::invalid},
      {"https://bbs.example", "data:image/png;base64,AAAA", PictureURLCheck::invalid},
      {"https://bbs.example", "file:///etc/passwd", PictureURLCheck::invalid},
      {"https://bbs.example", "ftp://img.example/a.png", PictureURLCheck::invalid},
      {"https://bbs.example", "https:///a.png", PictureURLCheck::invalid},
      {"https://bbs.example", "", PictureURLCheck::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    EXPECT_EQ(checkPictureURL(c.base, c.url), c.want);
  }
}

TEST(PictureFetch, TheRefererIsTheOriginOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://bbs.example", "https://bbs.example/"},
      {"https://bbs.example/", "https://bbs.example/"},
      {"https://BBS.example:8443/forum/topic/7?p=2#f", "https://bbs.example:8443/"},
      {"http://user:secret@bbs.example/x", "http://bbs.example/"},
      {"bbs.example", ""},
  };
  for (const auto& [base, want] : cases) {
    SCOPED_TRACE(std::string(base));
    EXPECT_EQ(siteOrigin(base), want);
  }
}

}  // namespace
}  // namespace quorvan::client
