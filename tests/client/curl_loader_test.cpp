// libcurl is loaded on its first call: a demo run never loads it, a client of a site reads
// through it. Each case runs in a fresh process (the test binary started again), where
// nothing has loaded it yet.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/client.h"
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

TEST(CurlLoaderDeathTest, SiteClientReadsThroughLibcurl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::FakeSite site;
        site.reply("GET", "/.*", 200, "text/html",
                   R"(<ul><li class="post-item"><a class="post-title" href="/topic/31">第一个</a></li></ul>)");
        Config cfg;
        cfg.BaseURL = site.url();
        auto c = New(cfg);
        auto list = c->Topics(Context::background(), 1);
        std::exit(list && list->size() == 1 && (*list)[0].Title == "第一个" && libcurlLoaded() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorvan::client
