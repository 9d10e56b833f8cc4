// Learning CSRF tokens from site pages.
#include <gtest/gtest.h>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::client {
namespace {

// The input and the meta tag carry different values, so the result shows which one was used.
const char* kInputAndMeta = R"(<html><head><meta name="csrf-token" content="META"></head>
<body><form><input type="hidden" name="_csrf" value="INPUT"></form></body></html>)";
const char* kMetaOnly = R"(<html><head><meta name="csrf-token" content="META"></head></html>)";
const char* kInputOnly = R"(<html><body><input type="hidden" name="_csrf" value="INPUT"></body></html>)";

TEST(FetchCSRF, PageTokensInOrder) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string want, wantLearned;
  };
  // A page without a token is a success with an empty result, and the token learned earlier stays.
  // A 500 fails even though its page holds tokens: they are not learned, and the message is "HTTP
  // 500: " followed by the body.
  std::vector<Case> cases = {
      {"the _csrf input first", 200, kInputAndMeta, "INPUT", "INPUT"},
      {"then meta or script", 200, kMetaOnly, "META", "META"},
      {"nothing found keeps the old token", 200, "<html></html>", "", "old"},
      {"failed request keeps the old token, and says why", 500, kInputAndMeta, "HTTP 500: " + std::string(kInputAndMeta), "old"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    testing::FakeSite site;
    site.reply("GET", "/page", k.status, "text/html", k.body);
    Config cfg;
    cfg.BaseURL = site.url();
    auto c = New(cfg);
    c->csrf = "old";
    auto got = c->fetchCSRF(Context::background(), "/page");
    EXPECT_EQ(got ? *got : got.error().message, k.want);
    EXPECT_EQ(c->csrf, k.wantLearned);
    EXPECT_EQ(site.last().path, "/page");
  }
}

TEST(EnsureCSRF, HomePageMetaOrScriptOnly) {
  struct Case {
    const char* name;
    int status;
    std::string body, wantLearned;
  };
  // Each client starts with no learned token, so an empty csrf afterwards means nothing was taken.
  // The page with just the _csrf input is one that ensureCSRF passes over, though fetchCSRF
  // prefers that input.
  std::vector<Case> cases = {
      {"meta", 200, kMetaOnly, "META"},
      {"script", 200, R"(<script>window.csrfToken = "SCRIPT";</script>)", "SCRIPT"},
      {"the _csrf input is not looked at", 200, kInputOnly, ""},
      {"failure is silent", 503, kMetaOnly, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    testing::FakeSite site;
    site.reply("GET", "/", k.status, "text/html", k.body);
    Config cfg;
    cfg.BaseURL = site.url();
    auto c = New(cfg);
    c->ensureCSRF(Context::background());
    EXPECT_EQ(c->csrf, k.wantLearned);
    // Shows that the home page was asked for even in the cases that learn nothing.
    EXPECT_EQ(site.last().path, "/");
  }
}

}  // namespace
}  // namespace quorvan::client
