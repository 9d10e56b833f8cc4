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

namespace quorvan::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::testApp;

constexpr const char* kJSON = "application/json";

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

// A pipe that stands for the keyboard.
struct Keyboard {
  int fds[2] = {-1, -1};
  Keyboard() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Keyboard() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  void type(std::string_view keys) const { EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size())); }
  int waiting() const {
    int n = 0;
    ioctl(fds[0], FIONREAD, &n);
    return n;
  }
  // Waits until the front end has read everything typed (an event, not a time).
  void waitUntilRead() const {
    while (waiting() > 0) std::this_thread::sleep_for(1ms);
  }
};

TEST(StopKeys, TheProbeReadsWhatWaitsWithoutBlocking) {
  Keyboard kb;
  const auto probe = keyboardStopProbe(kb.fds[0]);
  EXPECT_FALSE(probe->stopRequested());  // nothing waits: no stop, and no wait for input
  kb.type("ab\x1b[A");
  EXPECT_FALSE(probe->stopRequested());
  EXPECT_EQ(kb.waiting(), 0);  // read, and dropped
  kb.type("j\x1b[<64;3;4Mq");
  EXPECT_TRUE(probe->stopRequested());
  kb.type("z");
  close(kb.fds[1]);
  kb.fds[1] = -1;
  EXPECT_FALSE(probe->stopRequested());
  // At the end of input the probe asks to stop: a hung-up terminal ends the wait as well.
  EXPECT_TRUE(probe->stopRequested());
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
  App a = [this] {
    App app = testApp(*c, fake);
    app.stopKeys = keyboardStopProbe(kb.fds[0]);
    return app;
  }();
  Context ctx = Context::background();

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
  }
}

TEST_F(StoppedLoads, OtherKeysTypedDuringTheWaitAreDropped) {
  // "r" and "j" typed while the list loads are read and dropped; Esc then stops the load. No
  // second reload follows and the selection does not move.
  stallOn("GET", "/", {"r", "jj", "\x1b"});
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(requestsTo("GET", "/"), 1u);
  EXPECT_EQ(kb.waiting(), 0);
  EXPECT_EQ(a.sel, 0);
}

TEST_F(StoppedLoads, KeysStillQueuedWhenALoadEndsAreDropped) {
  site.on("GET", "/", [this](const httplib::Request&, httplib::Response& res) {
    kb.type("rjj");  // typed while the answer is on its way: maybe read during the wait, maybe after
    res.set_content(R"([{"id":"7","title":"最新"},{"id":"8","title":"次新"}])", kJSON);
  });
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 2 个主题");
  EXPECT_EQ(kb.waiting(), 0);
  EXPECT_EQ(requestsTo("GET", "/"), 1u);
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

}  // namespace
}  // namespace quorvan::app
