// Stopping a site operation that waits: the stop keys, the keyboard probe, and loaders against
// a fake site whose routes stall until the test site stops. The keys are written into a pipe
// that stands for the keyboard, only once the stalled request has reached the site, so the
// tests do not depend on any timing: a stop that does not work leaves the request waiting.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/operation.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/fake_site.h"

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

TEST_F(StoppedLoads, StalledPostsFromThePromptsCanBeStopped) {
  // The text is typed in the editor (the fake terminal); the post then stalls and Esc on the
  // keyboard stops it. Nothing is reloaded afterwards (the reply fetches its token first).
  struct Case {
    const char* name;
    std::string path;
    std::vector<testing::FakeInput> typed;
    std::function<void(App&, const Context&)> run;
  };
  const std::vector<Case> cases = {
      {"reply", "/reply_edit", {"你好", "\r"}, [](App& x, const Context& cx) { x.promptReply(cx); }},
      {"message", "/notify/42", {"42", "\r", "在吗", "\r"}, [](App& x, const Context& cx) { x.promptMessage(cx); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    a.view = View::topic;
    a.topic.ID = "7";
    a.posts = {core::Post{}};
    a.status.clear();
    site.clear();
    stallOn("POST", k.path, {"\x1b"});
    fake.bursts.assign(k.typed.begin(), k.typed.end());
    k.run(a, ctx);
    EXPECT_EQ(a.status, "已取消");
    EXPECT_EQ(requestsTo("POST", k.path), 1u);
    EXPECT_EQ(site.last().path, k.path);  // no reload after the stopped post
    EXPECT_EQ(kb.waiting(), 0);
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
