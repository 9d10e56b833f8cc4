// libcurl is loaded on its first call: a demo run never loads it, a client of a site reads
// through it (each of those cases runs in a fresh process, the test binary started again,
// where nothing has loaded it yet). The loaded library must be new enough, and the options
// that keep a request safe must take.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "client/client.h"
#include "client/cookie_jar.h"
#include "client/curl_loader.h"
#include "client/http_session.h"
#include "support/fake_site.h"

namespace quorvan::client {
namespace {

bool libcurlLoaded() {
  void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(CurlLoaderDeathTest, DemoLeavesLibcurlUnloaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto c = NewDemo(Config{});
        const Context ctx = Context::background();
        const bool read = c->Topics(ctx, 1).has_value() && c->Topic(ctx, "1").has_value();
        std::exit(read && !libcurlLoaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Made, the client has not loaded libcurl yet (a start drawn from the local store shows its
// first frame without it) and knows the configured session; its first request loads it and
// carries the configured cookies.
TEST(CurlLoaderDeathTest, SiteClientReadsThroughLibcurl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::FakeSite site;
        site.reply("GET", "/.*", 200, "text/html",
                   R"(<ul><li class="post-item"><a class="post-title" href="/topic/31">第一个</a></li></ul>)");
        Config cfg;
        cfg.BaseURL = site.url() + "/";
        cfg.Cookie = "bbs_auth=42.sig; theme=dark";
        auto c = New(cfg);
        const bool idle = !libcurlLoaded() && c->authUID() == "42" && !libcurlLoaded();
        auto list = c->Topics(Context::background(), 1);
        const bool read = list && list->size() == 1 && (*list)[0].Title == "第一个" && libcurlLoaded();
        const bool sent = site.last().header("Cookie") == "bbs_auth=42.sig; theme=dark";
        std::exit(idle && read && sent && c->authUID() == "42" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// GnuTLS's switch is set for the load only: the programs the client starts later see the
// environment as the user left it, with or without the variable.
TEST(CurlLoaderDeathTest, TheLoadLeavesTheEnvironmentAsItWas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* before : {static_cast<const char*>(nullptr), "0"}) {
    EXPECT_EXIT(
        {
          if (before) {
            setenv("GNUTLS_NO_IMPLICIT_INIT", before, 1);
          } else {
            unsetenv("GNUTLS_NO_IMPLICIT_INIT");
          }
          const bool loaded = loadCurl().has_value() && libcurlLoaded();
          const char* after = std::getenv("GNUTLS_NO_IMPLICIT_INIT");
          const bool same = before ? after && std::string(after) == before : after == nullptr;
          std::exit(loaded && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << (before ? before : "unset");
  }
}

TEST(CurlVersion, TheOldestUsableIsNamedWhenTheLoadedOneIsOlder) {
  EXPECT_EQ(curlVersionText(kCurlVersionNeeded), "7.85.0");
  for (unsigned int v : {0x075500u, 0x075501u, 0x075800u, 0x080000u, 0x080b01u}) EXPECT_TRUE(checkCurlVersion(v)) << std::hex << v;
  struct Case {
    unsigned int found;
    const char* message;
  } cases[] = {
      {0x0754ff, "libcurl 版本过旧: 需要 7.85.0 或更新的版本，已加载 7.84.255"},
      {0x074a00, "libcurl 版本过旧: 需要 7.85.0 或更新的版本，已加载 7.74.0"},
      {0x000000, "libcurl 版本过旧: 需要 7.85.0 或更新的版本，已加载 0.0.0"},
  };
  for (const Case& c : cases) {
    const Status st = checkCurlVersion(c.found);
    ASSERT_FALSE(st) << std::hex << c.found;
    EXPECT_EQ(st.error().message, c.message);
  }
  // The library on this machine passes the same check.
  const auto curl = loadCurl();
  ASSERT_TRUE(curl) << curl.error().message;
  EXPECT_GE((*curl)->versionInfo(CURLVERSION_NOW)->version_num, kCurlVersionNeeded);
}

// libcurl's own curl_easy_setopt, except that it refuses one option as an older or smaller
// build would. Every other option is passed on with the type its number gives it.
template <CURLoption Refused>
CURLcode refusing(CURL* h, CURLoption option, ...) {
  if (option == Refused) return CURLE_UNKNOWN_OPTION;
  const auto real = (*loadCurl())->easySetopt;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option == CURLOPT_WRITEFUNCTION || option == CURLOPT_HEADERFUNCTION) {
    rc = real(h, option, va_arg(args, curl_write_callback));
  } else if (option == CURLOPT_XFERINFOFUNCTION) {
    rc = real(h, option, va_arg(args, curl_xferinfo_callback));
  } else if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(h, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = real(h, option, va_arg(args, void*));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    rc = real(h, option, va_arg(args, curl_off_t));
  } else {
    rc = CURLE_BAD_FUNCTION_ARGUMENT;  // a callback this fake does not know the type of
  }
  va_end(args);
  return rc;
}

TEST(CurlOptions, ARefusedSafetyOptionFailsTheRequestBeforeAnythingIsSent) {
  const auto curl = loadCurl();
  ASSERT_TRUE(curl) << curl.error().message;
  const std::string reason = (*curl)->easyStrerror(CURLE_UNKNOWN_OPTION);
  struct Case {
    decltype(CurlApi::easySetopt) setopt;
    std::string error;  // empty: the request goes through
  } cases[] = {
      {refusing<CURLOPT_PROTOCOLS_STR>, "libcurl 拒绝了 CURLOPT_PROTOCOLS_STR: " + reason},
      {refusing<CURLOPT_FOLLOWLOCATION>, "libcurl 拒绝了 CURLOPT_FOLLOWLOCATION: " + reason},
      {refusing<CURLOPT_SSL_VERIFYPEER>, "libcurl 拒绝了 CURLOPT_SSL_VERIFYPEER: " + reason},
      {refusing<CURLOPT_SSL_VERIFYHOST>, "libcurl 拒绝了 CURLOPT_SSL_VERIFYHOST: " + reason},
      // Options that only tune the transfer are set as before, whatever their result.
      {refusing<CURLOPT_ACCEPT_ENCODING>, ""},
      {refusing<CURLOPT_LASTENTRY>, ""},  // nothing refused: the fake passes every option on
  };
  testing::FakeSite site;
  site.reply("GET", "/page", 200, "text/plain", "hello");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CurlApi api = **curl;
    api.easySetopt = c.setopt;
    HttpSession session(5, trackingCookieJar{}, &api);
    site.clear();
    auto answer = session.send(Context::background(), HttpRequest{"GET", site.url() + "/page", {}, "", ""});
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error().message;
      EXPECT_EQ(answer->body, "hello");
      EXPECT_EQ(site.requests().size(), 1u);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, c.error);
      EXPECT_TRUE(site.requests().empty());
    }
  }
}

}  // namespace
}  // namespace quorvan::client
