// Stopping a site operation that waits: the stop keys, the keyboard probe, and loaders against
// a fake site whose routes stall until the test site stops. The keys are written into a pipe
// that stands for the keyboard, only once the stalled request has reached the site, so the
// tests do not depend on any timing: a stop that does not work leaves the request waiting.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/operation.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/fake_site.h"
#include "support/files.h"
#include "support/keyboard.h"
#include "support/stock_forum.h"

namespace quorvan::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::testApp;

using testing::kJSON;

TEST(StopKeys, WhichInputStops) {
  struct Case {
    std::string input;
    bool stops;
  } cases[] = {
      {"\x1b", true},         {"q", true},           {"Q", true},          {"\x03", true},
      {"jk\x1bx", true},      {"r", false},          {"", false},          {"\x1b[A", false},  // up arrow
      {"\x1b[5~", false},     {"\x1bOP", false},     {"\x1b[<64;3;4M", false},  // F1, wheel
      {"\x1b[A\x1b", true},   {"\x1b[", false},      {"jjjjq", true},
  };
  for (const auto& c : cases) EXPECT_EQ(hasStopKey(c.input), c.stops) << c.input;
}

using testing::Keyboard;

TEST(StopKeys, TheProbeReadsWhatWaitsAheadWithoutBlocking) {
  Keyboard kb;
  term::InputDecoder input;
  const term::Terminal t = term::inputOn(kb.fds[0]);
  const auto probe = keyboardStopProbe(input, t, kb.fds[0]);
  EXPECT_EQ(probe->fd, kb.fds[0]);
  EXPECT_FALSE(probe->stopRequested());  // nothing waits: no stop, and no wait for input
  EXPECT_EQ(input.aheadCount(), 0u);
  kb.type("ab\x1b[A");
  EXPECT_FALSE(probe->stopRequested());
  EXPECT_EQ(kb.waiting(), 0);
  EXPECT_EQ(input.aheadCount(), 3u);  // a, b and the up arrow, kept for later
  EXPECT_FALSE(input.queued());        // not part of the read in hand
  // A stop key drops itself and everything typed ahead before it; what follows it stays.
  kb.type("j\x1b[<64;3;4Mq");
  kb.type("z");
  EXPECT_TRUE(probe->stopRequested());
  EXPECT_EQ(input.aheadCount(), 1u);
  close(kb.fds[1]);
  kb.fds[1] = -1;
  // At the end of input the probe asks to stop: a hung-up terminal ends the wait as well. The
  // keys read before the end still come first, then the end itself.
  EXPECT_TRUE(probe->stopRequested());
  const auto z = input.next(t, 256);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->ch, U'z');
  const auto end = input.next(t, 256);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message, "EOF");
}

class StoppedLoads : public ::testing::Test {
 protected:
  Keyboard kb;  // declared first: it outlives the site whose handlers write to it
  quorvan::testing::FakeSite site;
  std::unique_ptr<client::Client> c = [this] {
    client::Config cfg = client::DefaultConfig();
    cfg.BaseURL = site.url();
    cfg.Cookie = "bbs_auth=1374.sig; bbs_csrf=tok";
    cfg.TimeoutSec = -1;  // no time limit: only the user ends a stall
    return client::New(cfg);
  }();
  FakeTerminal fake;
  App a = testApp(*c, fake);
  Context ctx = Context::background();

  // The front end reads the queued bursts of fake, and what the site's handlers type on the
  // keyboard pipe while it waits; the probe refers to a where it stays.
  void SetUp() override {
    a.term = fake.seamWithKeyboard(kb.fds[0]);
    a.stopKeys = keyboardStopProbe(a.input, a.term, kb.fds[0]);
  }

  // A route that, once a request reaches it, has keys typed and then stalls until the site stops.
  void stallOn(const std::string& method, const std::string& path, std::vector<std::string> keys) {
    site.on(method, path, [this, keys](const httplib::Request&, httplib::Response& res) {
      for (const std::string& k : keys) {
        kb.type(k);
        kb.waitUntilRead();
      }
      site.stall(600s);
      res.set_content("[]", kJSON);
    });
  }

  std::size_t requestsTo(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : site.requests()) n += r.method == method && r.path == path;
    return n;
  }
};

TEST_F(StoppedLoads, EachStopKeyCancelsAStalledReload) {
  for (const std::string key : {"\x1b", "q", "Q", "\x03", "jk\x1b"}) {
    SCOPED_TRACE(key);
    site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"最新"}])");
    a.loadTopics(ctx);
    ASSERT_EQ(a.topics.size(), 1u);
    stallOn("GET", "/", {key});
    site.clear();
    EXPECT_FALSE(a.handleInput(ctx, "r"));
    EXPECT_EQ(a.status, "已取消");
    EXPECT_FALSE(a.loading);
    EXPECT_EQ(a.view, View::topics);
    ASSERT_EQ(a.topics.size(), 1u);  // the shown list stays
    EXPECT_EQ(a.topics[0].Title, "最新");
    EXPECT_EQ(requestsTo("GET", "/"), 1u);
    EXPECT_EQ(kb.waiting(), 0);
    EXPECT_EQ(a.input.aheadCount(), 0u);  // the stop key and what came before it: gone with the load
  }
}

TEST_F(StoppedLoads, KeysTypedBeforeTheStopKeyAreDroppedWithTheLoad) {
  // "r" and "j" typed while the list loads are read ahead; Esc then stops the load and drops
  // them with it. No second reload follows and the selection does not move.
  stallOn("GET", "/", {"r", "jj", "\x1b"});
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(requestsTo("GET", "/"), 1u);
  EXPECT_EQ(kb.waiting(), 0);
  EXPECT_EQ(a.input.aheadCount(), 0u);
  EXPECT_EQ(a.sel, 0);
}

// Three topics for the list, the first time; the later loads stall if told to.
constexpr const char* kThreeTopics = R"([{"id":"7","title":"甲"},{"id":"8","title":"乙"},{"id":"9","title":"丙"}])";

TEST_F(StoppedLoads, KeysTypedWhileALoadEndsAreHandledAfterIt) {
  // Typed while the answer is on its way: read ahead during the wait or left for the run loop,
  // they are handled after the load, in order: a reload, then two steps down.
  auto loads = std::make_shared<std::atomic<int>>(0);
  site.on("GET", "/", [this, loads](const httplib::Request&, httplib::Response& res) {
    if (++*loads == 1) kb.type("rjj");
    res.set_content(kThreeTopics, kJSON);
  });
  const Status end = a.runLoop(ctx);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message, "EOF");
  EXPECT_EQ(requestsTo("GET", "/"), 2u);
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");
}

TEST_F(StoppedLoads, KeysTypedDuringALoadAreHandledInOrderAfterIt) {
  // The topic is opened with Enter; while it loads, the reply key and then a text are typed,
  // each a read of its own. Once the topic shows, the editor opens and takes the text; the
  // queued Esc then leaves it.
  site.reply("GET", "/", 200, kJSON, kThreeTopics);
  site.on("GET", "/topic/7", [this](const httplib::Request&, httplib::Response& res) {
    for (const char* k : {"a", "你好"}) {
      kb.type(k);
      kb.waitUntilRead();
    }
    res.set_content(R"({"topic":{"id":"7","title":"甲"},"posts":[{"author":"alice","content":"一楼"}]})", kJSON);
  });
  fake.bursts = {"\r", "\x1b"};
  const Status end = a.runLoop(ctx);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message, "EOF");
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.status, "已取消，草稿已保留");
  const auto draft = a.findDraft(store::DraftKind::reply, "7");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->body, "@alice #1 你好");
  // The topic's frame came first, then the editor over it.
  const std::size_t topicFrame = fake.written.find("共 1 楼");
  const std::size_t editor = fake.written.find("回复 (Enter 提交");
  ASSERT_NE(topicFrame, std::string::npos);
  ASSERT_NE(editor, std::string::npos);
  EXPECT_LT(topicFrame, editor);
}

TEST_F(StoppedLoads, KeysTypedAfterTheStopKeyAreHandled) {
  // j, then Esc and k in one read, while a reload waits: the reload stops, j goes with it,
  // k moves the selection up from the first topic to the last.
  auto loads = std::make_shared<std::atomic<int>>(0);
  site.on("GET", "/", [this, loads](const httplib::Request&, httplib::Response& res) {
    if (++*loads == 2) {
      for (const char* k : {"j", "\x1bk"}) {
        kb.type(k);
        kb.waitUntilRead();
      }
      site.stall(600s);
    }
    res.set_content(kThreeTopics, kJSON);
  });
  fake.bursts = {"r"};
  const Status end = a.runLoop(ctx);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message, "EOF");
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(requestsTo("GET", "/"), 2u);
}

TEST_F(StoppedLoads, AStopKeyPressedAgainIsPartOfTheSameStop) {
  // Esc, then q at once: both stop the same load; the q does not quit afterwards.
  auto loads = std::make_shared<std::atomic<int>>(0);
  site.on("GET", "/", [this, loads](const httplib::Request&, httplib::Response& res) {
    if (++*loads == 2) {
      kb.type("\x1bq");
      kb.waitUntilRead();
      site.stall(600s);
    }
    res.set_content(kThreeTopics, kJSON);
  });
  fake.bursts = {"r", "j"};
  const Status end = a.runLoop(ctx);
  ASSERT_FALSE(end);  // the run ended at the end of input, not on a quit
  EXPECT_EQ(end.error().message, "EOF");
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.sel, 1);
}

TEST_F(StoppedLoads, EveryLoaderCanBeStopped) {
  struct Case {
    const char* name;
    std::string method, path;
    std::function<void(App&, const Context&)> run;
  };
  const std::vector<Case> cases = {
      {"open a topic", "GET", "/topic/7", [](App& x, const Context& cx) { x.openTopicID(cx, "7", 0); }},
      {"messages", "GET", "/user/1374", [](App& x, const Context& cx) { x.loadMessages(cx); }},
      {"activity", "GET", "/user/1374", [](App& x, const Context& cx) { x.loadActivity(cx, "topics"); }},
      {"featured", "GET", "/topic_featured", [](App& x, const Context& cx) { x.loadTopicList(cx, ListKind::featured); }},
      {"forum filter", "GET", "/topic_edit", [](App& x, const Context& cx) { x.promptForumFilter(cx); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    stallOn(k.method, k.path, {"\x1b"});
    a.view = View::topics;
    a.status.clear();
    k.run(a, ctx);
    EXPECT_EQ(a.status, "已取消");
    EXPECT_EQ(a.view, View::topics);
    EXPECT_FALSE(a.loading);
  }
}

// In API mode the batch of floors fetched with the topic is part of its open: a stop there
// stops the open.
TEST_F(StoppedLoads, TheFloorsFetchedWithATopicStopWithIt) {
  c->cfg.APIMode = true;
  quorvan::testing::StockDiscussion d;
  d.posts = quorvan::testing::stockPosts(45);
  quorvan::testing::serveStock(site, d);
  stallOn("GET", "/api/posts", {"\x1b"});
  a.openTopicID(ctx, "7", 0);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_TRUE(a.posts.empty());
  EXPECT_EQ(requestsTo("GET", "/api/posts"), 1u);
}

TEST_F(StoppedLoads, AStoppedCheckinPostsNothing) {
  // Stopped while the status page loads: the check-in gives up instead of going on to post.
  stallOn("GET", "/daily_checkin", {"q"});
  site.reply("POST", "/daily_checkin", 200, kJSON, R"({"ok":1,"message":"签到成功"})");
  a.checkin(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(requestsTo("POST", "/daily_checkin"), 0u);
}

// A compose flow against the site: the text is typed in the editor (the fake terminal), and
// the stop key comes through the keyboard pipe once the site holds the stalled request.
struct StoppedPost {
  const char* name;
  std::vector<testing::FakeInput> typed;
  std::function<void(App&, const Context&)> run;
  std::string postPath;
  std::string status;  // once the post went out
  store::DraftKind kind;
  std::string target;
  std::string draft;  // the draft's title and body as kept, joined by "|"
};

const std::vector<StoppedPost>& stoppedPosts() {
  static const std::vector<StoppedPost> posts = {
      {"reply", {"你好", "\r"}, [](App& x, const Context& cx) { x.promptReply(cx); }, "/reply_edit",
       "已停止等待：回复可能已提交，按 r 刷新查看", store::DraftKind::reply, "7", "|你好"},
      {"new topic", {"\r", "标题\r", "正文\r"}, [](App& x, const Context& cx) { x.promptNewTopic(cx); }, "/topic_edit",
       "已停止等待：主题可能已发布，请刷新列表查看", store::DraftKind::topic, "", "标题|正文"},
      {"message", {"42", "\r", "在吗", "\r"}, [](App& x, const Context& cx) { x.promptMessage(cx); }, "/notify/42",
       "已停止等待：私信可能已发送，按 m 查看私信", store::DraftKind::message, "42", "|在吗"},
  };
  return posts;
}

std::string draftOf(App& a, const StoppedPost& k) {
  const auto d = a.findDraft(k.kind, k.target);
  return d ? d->title + "|" + d->body : "none";
}

TEST_F(StoppedLoads, APostStoppedOnceItWentOutMayHaveGoneThrough) {
  // The site may have taken the post: the status says so and how to look, instead of "已取消";
  // the text stays as the draft, and nothing is reloaded.
  site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8", testing::readFixture("app/new_topic.html"));
  for (const StoppedPost& k : stoppedPosts()) {
    SCOPED_TRACE(k.name);
    a.view = View::topic;
    a.topic.ID = "7";
    a.posts = {core::Post{}};
    a.status.clear();
    site.clear();
    stallOn("POST", k.postPath, {"\x1b"});
    fake.bursts.assign(k.typed.begin(), k.typed.end());
    k.run(a, ctx);
    EXPECT_EQ(a.status, k.status);
    EXPECT_EQ(requestsTo("POST", k.postPath), 1u);
    EXPECT_EQ(site.last().path, k.postPath);  // no reload after the stopped post
    EXPECT_EQ(kb.waiting(), 0);
    EXPECT_EQ(draftOf(a, k), k.draft);
  }
}

TEST_F(StoppedLoads, APostStoppedBeforeItWentOutIsCancelled) {
  // Stopped while the reply's token or the new topic's form is read: nothing is posted, the
  // status is a plain cancel, and the text stays as the draft.
  auto formReads = std::make_shared<std::atomic<int>>(0);
  site.on("GET", "/topic_edit", [this, formReads](const httplib::Request&, httplib::Response& res) {
    if (++*formReads == 2) {  // the first read was the picker's forum list
      kb.type("\x1b");
      kb.waitUntilRead();
      site.stall(600s);
    }
    res.set_content(testing::readFixture("app/new_topic.html"), "text/html; charset=utf-8");
  });
  stallOn("GET", "/topic/7", {"\x1b"});
  site.reply("POST", ".*", 200, kJSON, R"({"ok":1})");
  for (const StoppedPost& k : stoppedPosts()) {
    if (k.kind == store::DraftKind::message) continue;  // the message's token is the cookie's: no read first
    SCOPED_TRACE(k.name);
    a.view = View::topic;
    a.topic.ID = "7";
    a.posts = {core::Post{}};
    fake.bursts.assign(k.typed.begin(), k.typed.end());
    k.run(a, ctx);
    EXPECT_EQ(a.status, "已取消");
    EXPECT_EQ(site.count("POST"), 0u);
    EXPECT_EQ(draftOf(a, k), k.draft);
  }
}

TEST_F(StoppedLoads, WithoutStopKeysNothingIsRead) {
  a.stopKeys.reset();
  kb.type("q");
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"最新"}])");
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 1 个主题");
  EXPECT_EQ(kb.waiting(), 1);
}

// After the download, the floors are wrapped for the view while the stop keys still count: the
// demo answers at once, so the stop keys' first look is the wrapping's.
TEST(StopKeys, AStopWhileTheFloorsAreWrappedEndsTheLoad) {
  const std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  const Context ctx = Context::background();
  a.loadTopics(ctx);
  auto stop = std::make_shared<bool>(true);
  auto looks = std::make_shared<int>(0);
  auto probe = std::make_shared<core::StopProbe>();
  probe->stopRequested = [stop, looks] {
    ++*looks;
    return *stop;
  };
  a.stopKeys = probe;
  a.openTopicID(ctx, "101", 0);
  EXPECT_GT(*looks, 0);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_FALSE(a.loading);

  *stop = false;
  a.openTopicID(ctx, "101", 0);
  ASSERT_EQ(a.view, View::topic);
  ASSERT_FALSE(a.posts.empty());
  // A reload stopped the same way leaves the floors shown as they were.
  a.posts[0].Content = "屏幕上的一楼";
  *stop = true;
  a.reload(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.posts[0].Content, "屏幕上的一楼");
}

}  // namespace
}  // namespace quorvan::app
