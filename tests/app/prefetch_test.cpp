// The next page of a topic list fetched ahead on the worker once the keyboard is idle: the page
// key takes it without asking the site again, waits for a fetch still running, and asks the site
// itself when the fetch ahead failed; nothing is fetched ahead offline, with prefetch off, in a
// topic, or while keys keep coming. Idleness is the fake terminal's answer to inputWithin, never
// a real wait.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "app/state.h"
#include "support/site_app.h"

namespace quorvan::app {
namespace {

using namespace std::chrono_literals;

class Prefetching : public testing::SiteAppTest {
 protected:
  void SetUp() override {
    a.prefetch.enabled = true;
    // Each page has two topics named by the page.
    site.on("GET", "/", [](const httplib::Request& req, httplib::Response& res) {
      const std::string p = req.has_param("p") ? req.get_param_value("p") : "1";
      res.set_content(R"([{"id":")" + p + R"(1","title":"第)" + p + R"(页甲"},{"id":")" + p + R"(2","title":"第)" + p +
                          R"(页乙"}])",
                      testing::kJSON);
    });
  }
  std::size_t asked(const std::string& page) {
    std::size_t n = 0;
    for (const auto& r : site.requests()) n += r.target == "/?p=" + page;
    return n;
  }
  // Waits (without a time window) until the fetch ahead has its result.
  void awaitFetchAhead() {
    ASSERT_TRUE(a.prefetch.slot);
    (void)a.prefetch.slot->await(Context::background());
  }
};

TEST_F(Prefetching, ThePageKeyTakesThePageFetchedAhead) {
  a.loadTopics(ctx);
  ASSERT_TRUE(a.prefetchWanted());
  a.prefetchNextPage();
  EXPECT_FALSE(a.prefetchWanted()) << "once per page";
  awaitFetchAhead();
  ASSERT_EQ(asked("2"), 1u);
  a.nextPage(ctx);
  EXPECT_EQ(asked("2"), 1u) << "not asked again";
  EXPECT_EQ(a.page, 2);
  ASSERT_EQ(a.topics.size(), 2u);
  EXPECT_EQ(a.topics[0].Title, "第2页甲");
  EXPECT_EQ(a.status, "全部板块 · 第 2 页 · 已加载 2 个主题");
  // The page after it is the next one to fetch ahead; a second page key asks the site.
  EXPECT_TRUE(a.prefetchWanted());
  a.nextPage(ctx);
  EXPECT_EQ(asked("3"), 1u);
  EXPECT_EQ(a.topics[0].Title, "第3页甲");
}

TEST_F(Prefetching, APageKeyDuringTheFetchAheadWaitsForIt) {
  a.loadTopics(ctx);
  // Page 2 is held at the site until the page key waits for it: the frame with the loading mark
  // is the last thing drawn before the wait.
  std::latch arrived(1);
  std::latch release(1);
  site.on("GET", "/", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("p") == "2") {
      arrived.count_down();
      release.wait();
    }
    res.set_content(R"([{"id":"21","title":"第二页"}])", testing::kJSON);
  });
  std::atomic<bool> loadingDrawn{false};
  a.term.write = [&, w = a.term.write](std::string_view s) {
    w(s);
    if (fake.screens.back().find("[加载中…]") != std::string::npos) loadingDrawn = true;
  };
  a.prefetchNextPage();
  arrived.wait();
  std::thread releaser([&] {
    while (!loadingDrawn) std::this_thread::yield();
    release.count_down();
  });
  a.nextPage(ctx);
  releaser.join();
  EXPECT_EQ(asked("2"), 1u);
  ASSERT_EQ(a.topics.size(), 1u);
  EXPECT_EQ(a.topics[0].Title, "第二页");
  EXPECT_EQ(a.page, 2);
}

TEST_F(Prefetching, AFailedFetchAheadIsAskedAgainByTheKey) {
  a.loadTopics(ctx);
  int calls = 0;
  site.on("GET", "/", [&](const httplib::Request&, httplib::Response& res) {
    if (calls++ == 0) {
      res.status = 502;
      res.set_content("busy", "text/plain");
      return;
    }
    res.set_content(R"([{"id":"21","title":"第二页"}])", testing::kJSON);
  });
  a.prefetchNextPage();
  awaitFetchAhead();
  a.nextPage(ctx);
  EXPECT_EQ(asked("2"), 2u);
  ASSERT_EQ(a.topics.size(), 1u);
  EXPECT_EQ(a.topics[0].Title, "第二页");
}

TEST_F(Prefetching, AnotherListIsNotTakenFromTheFetchAhead) {
  a.loadTopics(ctx);
  a.prefetchNextPage();
  awaitFetchAhead();
  site.reply("GET", "/topic_featured", 200, testing::kJSON, R"({"topics":[{"id":"8","title":"精华"}]})");
  a.loadTopicList(ctx, ListKind::featured);
  EXPECT_EQ(a.topics[0].Title, "精华");
  a.nextPage(ctx);  // the featured list's page 2, from the site
  EXPECT_EQ(site.last().target, "/topic_featured?p=2");
}

TEST_F(Prefetching, WhenNothingIsFetchedAhead) {
  a.loadTopics(ctx);
  ASSERT_TRUE(a.prefetchWanted());
  struct Case {
    std::string name;
    std::function<void(App&)> set;
  } cases[] = {
      {"prefetch off", [](App& x) { x.prefetch.enabled = false; }},
      {"offline", [](App& x) { x.local.offline = true; }},
      {"a topic open", [](App& x) { x.view = View::topic; }},
      {"the help view", [](App& x) { x.view = View::help; }},
      {"a load running", [](App& x) { x.loading = true; }},
      {"an empty list", [](App& x) { x.topics.clear(); }},
  };
  for (const Case& c : cases) {
    App b = testing::testApp(*this->c, fake);
    b.prefetch.enabled = true;
    b.topics = a.topics;
    b.shownList = a.shownList;
    ASSERT_TRUE(b.prefetchWanted()) << c.name;
    c.set(b);
    EXPECT_FALSE(b.prefetchWanted()) << c.name;
  }
}

// The run loop: an idle keyboard on a shown list fetches its next page, once; keys that keep
// coming fetch nothing.
TEST_F(Prefetching, TheRunLoopFetchesAheadWhenTheKeyboardIsIdle) {
  int idleAsked = 0;
  fake.bursts = {"j", "k"};
  a.term.inputWithin = [&](std::chrono::nanoseconds wait) {
    EXPECT_EQ(wait, 500ms);
    ++idleAsked;
    return false;  // nothing typed within the time
  };
  EXPECT_FALSE(a.runLoop(ctx));  // the end of input
  EXPECT_EQ(idleAsked, 1) << "asked once for the page, not before every read";
  // The fetch may still be on its way when the run ended, cancelled with the worker; once
  // submitted, the slot names page 2.
  ASSERT_TRUE(a.prefetch.page.has_value());
  EXPECT_EQ(a.prefetch.page->page, 2);
}

TEST_F(Prefetching, KeysThatKeepComingFetchNothing) {
  fake.bursts = {"j", "k", "j"};
  int idleAsked = 0;
  a.term.inputWithin = [&](std::chrono::nanoseconds) {
    ++idleAsked;
    return true;  // the next key is there within the time
  };
  EXPECT_FALSE(a.runLoop(ctx));
  EXPECT_EQ(idleAsked, 4) << "before every read";
  EXPECT_FALSE(a.prefetch.page.has_value());
  EXPECT_EQ(asked("2"), 0u);
}

}  // namespace
}  // namespace quorvan::app
