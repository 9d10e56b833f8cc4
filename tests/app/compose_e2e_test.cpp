// End-to-end composing: the real binary in an 80x24 tmux pane replies, starts a topic, sends a
// private message and jumps to a floor, in demo mode and against the loopback fake site.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "support/fake_site.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace quorvan::app {
namespace {

using testing::readFixture;
using testing::shellQuote;
using testing::TmuxSession;

#define SKIP_WITHOUT_TMUX() \
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

using testing::lineWith;

// Pastes text into the pane as a terminal does: bracketed when the program asked for it, line
// feeds sent as carriage returns.
void paste(const TmuxSession& t, const std::string& text) {
  t.tmux("set-buffer -b q -- " + shellQuote(text));
  t.tmux("paste-buffer -p -d -b q -t main");
}

TEST(ComposeEndToEnd, DemoWalkThroughTheFourKeys) {
  SKIP_WITHOUT_TMUX();
  quorvan::testing::TempDir dir;
  TmuxSession t(dir.path(), shellQuote(QUORVAN_BINARY) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  t.type("o");
  ASSERT_TRUE(t.waitForText("共 2 楼", &s)) << s;

  // Reply to the first floor: the mention is prefilled, the cursor shows while the editor is open.
  t.type("a");
  ASSERT_TRUE(t.waitForText("回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  EXPECT_NE(s.find(" > @alice #1\n"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{cursor_flag}"), "1");
  t.type("标题");
  t.press("C-j");
  t.type("* **好**");
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find(" 预览 @alice #1 标题\n      • 好\n") != std::string::npos; }, &s)) << s;
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("已刷新 · 共 2 楼", &s)) << s;
  EXPECT_EQ(t.display("#{cursor_flag}"), "0");

  // Esc cancels.
  t.type("a");
  ASSERT_TRUE(t.waitForText("Ctrl+P 预览", &s)) << s;
  t.press("Escape");
  ASSERT_TRUE(t.waitForText("已取消", &s)) << s;
  EXPECT_EQ(t.display("#{cursor_flag}"), "0");

  t.type("f");
  ASSERT_TRUE(t.waitForText("跳转楼层 (Enter 跳转 · Esc 取消)", &s)) << s;
  t.type("2");
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("已跳转到 2 楼", &s)) << s;

  // A new topic: the picker starts on the demo's preselected forum.
  t.type("t");
  ASSERT_TRUE(t.waitForText("发布到板块", &s)) << s;
  EXPECT_NE(s.find("板块 5/7"), std::string::npos) << s;
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("标题 (Enter 提交 · Esc 取消)", &s)) << s;
  t.type("新主题");
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("正文 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  t.type("内容");
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("全部板块 · 第 1 页 · 已加载 3 个主题", &s)) << s;

  // A private message from the list: the recipient is typed.
  t.type("s");
  ASSERT_TRUE(t.waitForText("收件人 UID (空取消，可从私信/用户页获得)", &s)) << s;
  t.type("1001");
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("内容 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  t.type("你好");
  t.press("Enter");
  ASSERT_TRUE(t.waitForText("私信已发送（演示模式）", &s)) << s;

  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  const std::string raw = t.rawOutput();
  EXPECT_NE(raw.find("\x1b[?2004h"), std::string::npos);
  EXPECT_EQ(raw.rfind("\x1b[?2004h") < raw.rfind("\x1b[?2004l"), true) << "bracketed paste is off again";
}

// Ended by a signal while the editor is open, the client leaves neither bracketed paste on nor
// the cursor hidden.
TEST(ComposeEndToEnd, SignalWhileEditingGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  quorvan::testing::TempDir dir;
  TmuxSession t(dir.path(), shellQuote(QUORVAN_BINARY) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  t.type("oa");
  ASSERT_TRUE(t.waitForText("回复 (Enter 提交", &s)) << s;
  std::string pid = testing::commandOutput("pgrep -P " + t.display("#{pane_pid}") + " -x quorvan");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_TRUE(t.waitForText("EXIT:143", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
  const std::string raw = t.rawOutput();
  const std::size_t on = raw.rfind("\x1b[?2004h");
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(raw.find("\x1b[?2004l", on), std::string::npos);
}

class ComposeSiteEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TMUX();
    const std::string list = readFixture("app/list.html");
    const std::string topic = readFixture("app/topic_rich.html");
    site.reply("GET", "/", 200, "text/html; charset=utf-8", list);
    // After a reply the topic page carries a third floor.
    site.on("GET", "/topic/7", [this, topic](const httplib::Request&, httplib::Response& res) {
      std::string page = topic;
      if (replied) {
        page.insert(page.rfind("</ul>"),
                    "<li class=\"post-item post-entry\" data-floor=\"3\"><a class=\"post-author\" href=\"/user/1374\">me</a>"
                    "<div class=\"post-content\"><p>我的新回复</p></div></li>");
      }
      res.set_content(page, "text/html; charset=utf-8");
    });
    site.on("POST", "/reply_edit", [this](const httplib::Request&, httplib::Response& res) {
      replied = true;
      res.set_content(R"({"ok":1})", "application/json");
    });
    site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8", readFixture("app/new_topic.html"));
    site.reply("POST", "/topic_edit", 200, "application/json", R"({"ok":1,"topic_id":"123"})");
    site.reply("GET", "/user/1374", 200, "application/json",
               R"([{"id":"m1","from":"dave","from_uid":"2002","content":"周末一起喝茶","unread":true}])");
    site.reply("POST", "/notify/2002", 200, "application/json", R"({"ok":1,"message":"已发送"})");
    std::ofstream(dir / "config.json") << R"({"base_url": ")" << site.url()
                                       << R"(", "cookie": "bbs_auth=1374.sig; bbs_csrf=tok", "timeout_sec": 5})";
  }

  std::unique_ptr<TmuxSession> start() {
    return std::make_unique<TmuxSession>(
        dir.path(), "env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u all_proxy " +
                        shellQuote(QUORVAN_BINARY) + " --config " + shellQuote(dir / "config.json"));
  }

  quorvan::testing::TempDir dir;
  quorvan::testing::FakeSite site;
  std::atomic<bool> replied = false;
};

TEST_F(ComposeSiteEndToEnd, ReplyNewTopicMessageAndJump) {
  auto t = start();
  std::string s;
  ASSERT_TRUE(t->waitForText("已加载 2 个主题", &s)) << s;
  t->type("o");
  ASSERT_TRUE(t->waitForText("共 2 楼", &s)) << s;
  t->type("j");
  t->type("a");
  ASSERT_TRUE(t->waitForText("回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  EXPECT_NE(s.find(" > @bob #2\n"), std::string::npos) << s;

  // A two-line Markdown text pasted whole: not submitted, both lines in the preview.
  paste(*t, "**粗体**\n- 列表");
  ASSERT_TRUE(t->waitFor([](const std::string& s) { return s.find(" > - 列表") != std::string::npos; }, &s)) << s;
  EXPECT_NE(s.find(" 预览 @bob #2 粗体"), std::string::npos) << s;
  EXPECT_NE(s.find("      • 列表"), std::string::npos) << s;
  EXPECT_EQ(site.count("POST"), 0u);
  // Ctrl+Right and F5 change nothing; then Enter posts.
  t->press("C-Right");
  t->press("F5");
  t->type("!");
  ASSERT_TRUE(t->waitForText(" > - 列表!", &s)) << s;
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("已刷新 · 共 3 楼", &s)) << s;
  EXPECT_EQ(t->display("#{cursor_flag}"), "0");
  auto reply = site.find("POST", "/reply_edit");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->files.at("body"), "@bob #2 **粗体**\n- 列表!");
  EXPECT_EQ(reply->files.at("topic_id"), "7");
  // The new floor is on screen and selected (its header in reverse video).
  ASSERT_TRUE(t->waitFor([](const std::string& s) { return lineWith(s, "3楼").find("\x1b[7m") != std::string::npos; },
                         &s, std::chrono::seconds(30), true))
      << s;
  EXPECT_NE(s.find("我的新回复"), std::string::npos) << s;

  t->type("f");
  ASSERT_TRUE(t->waitForText("跳转楼层 (Enter 跳转 · Esc 取消)", &s)) << s;
  t->type("1");
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("已跳转到 1 楼", &s)) << s;

  // A new topic in the forum the site preselects.
  t->type("t");
  // The picker's title and its rows may reach the pane in two writes.
  ASSERT_TRUE(t->waitForText("发布到板块", &s)) << s;
  ASSERT_TRUE(t->waitForText("板块 2/2", &s)) << s;
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("标题 (Enter 提交 · Esc 取消)", &s)) << s;
  t->type("新的主题");
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("正文 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  t->type("正文一");
  t->press("C-j");
  t->type("正文二");
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("全部板块 · 第 1 页 · 已加载 2 个主题", &s)) << s;
  auto created = site.find("POST", "/topic_edit");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->files.at("title"), "新的主题");
  EXPECT_EQ(created->files.at("body"), "正文一\n正文二");
  EXPECT_EQ(created->files.at("forum_id"), "4");

  // A private message to the selected sender.
  t->type("m");
  ASSERT_TRUE(t->waitForText("已加载 1 条私信", &s)) << s;
  t->type("s");
  ASSERT_TRUE(t->waitForText(" > 2002", &s)) << s;
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("内容 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", &s)) << s;
  t->type("好的");
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("已发送", &s)) << s;
  auto message = site.find("POST", "/notify/2002");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->files.at("content"), "好的");
  EXPECT_EQ(message->files.at("quote"), "周末一起喝茶");

  t->type("q");
  ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
}

}  // namespace
}  // namespace quorvan::app
