// End-to-end: the real binary in an 80x24 tmux pane, in demo mode and against the loopback
// fake site.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "client/config.h"
#include "support/fake_site.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"
#include "support/terminal_model.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::readFixture;
using testing::TempDir;
using testing::shellQuote;
using testing::TmuxSession;

std::string binary() { return QUORVAN_BINARY; }

using testing::lineWith;

#define SKIP_WITHOUT_TMUX() \
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

TEST(EndToEnd, StandardInputNotATerminal) {
  TempDir dir;
  const fs::path cfg = dir / "sub/config.json";
  const std::string cmd = shellQuote(binary()) + " --config " + shellQuote(cfg.string()) + " </dev/null >" +
                          shellQuote(dir / "out") + " 2>" + shellQuote(dir / "err");
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(dir / "err"), "quorvan: 需要在交互式终端中运行\n");
  EXPECT_EQ(readFile(dir / "out"), "");  // nothing written to the screen
  EXPECT_TRUE(fs::exists(cfg));
}

TEST(EndToEnd, DemoSession) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(binary()) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("站点使用反馈与建议", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 全部板块 第 1 页")) << s;
  EXPECT_NE(s.find("Quorvan 客户端开发讨论"), std::string::npos);
  EXPECT_NE(s.find("分享一个好用的命令行工具"), std::string::npos);
  EXPECT_NE(s.find("全部板块 · 第 1 页 · 已加载 3 个主题"), std::string::npos);
  EXPECT_NE(s.find(" j/k 选择 · o 打开 · g 板块"), std::string::npos);
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "1 0");

  // Move down: the second topic carries the selection mark.
  t.type("j");
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return lineWith(s, "分享一个好用的命令行工具").starts_with(" >"); }, &s)) << s;

  // Open it: two floors.
  t.type("o");
  ASSERT_TRUE(t.waitForText("共 2 楼 · j/k 在楼层间跳转 · b 返回", &s)) << s;
  EXPECT_NE(s.find("楼主"), std::string::npos);
  EXPECT_NE(s.find("2楼"), std::string::npos);
  EXPECT_NE(s.find("欢迎使用 quorvan TUI 客户端。"), std::string::npos);
  EXPECT_NE(s.find("j/k 跳楼 · u/d 滚动"), std::string::npos);

  // Jump to the second floor: its header is drawn in reverse video.
  t.type("j");
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return lineWith(s, "2楼").find("\x1b[7m") != std::string::npos; },
                        &s, std::chrono::seconds(30), true))
      << s;

  // Help, and back to the topic.
  t.type("?");
  ASSERT_TRUE(t.waitForText("全部快捷键 · ? / b / Esc 返回", &s)) << s;
  EXPECT_NE(s.find("主题列表"), std::string::npos);
  t.press("Escape");
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return s.find("已返回") != std::string::npos && s.find("楼主") != std::string::npos; }, &s)) << s;

  // Back to the list, the opened topic still selected; its entry now shows the fresh head
  // (the demo topic's title and reply count).
  t.type("b");
  ASSERT_TRUE(t.waitForText("站点使用反馈与建议", &s)) << s;
  EXPECT_TRUE(lineWith(s, " 2 · 分享 · ").starts_with(" >Quorvan 客户端开发讨论")) << s;

  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}"), "0 1 0 0");
  const std::string raw = t.rawOutput();
  EXPECT_TRUE(raw.starts_with("\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h")) << raw.substr(0, 40);
  EXPECT_NE(raw.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[0m\x1b[?1049l"), std::string::npos);
  // A demo run keeps nothing: no local store beside its configuration file.
  EXPECT_TRUE(fs::exists(dir / "config.json"));
  EXPECT_FALSE(fs::exists(dir / "quorvan.db"));
}

TEST(EndToEnd, CtrlCQuitsAndTheScreenIsLeft) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(binary()) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  t.press("C-c");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
}

// A resized pane is drawn again at its new size at once, without a key; so is an open picker.
TEST(EndToEnd, ResizeRedrawsWithoutAKey) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(binary()) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  auto row = [](const std::string& screen, std::size_t n) {  // 0-based
    std::size_t b = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t nl = screen.find('\n', b);
      if (nl == std::string::npos) return std::string();
      b = nl + 1;
    }
    return screen.substr(b, screen.find('\n', b) - b);
  };
  t.tmux("resize-window -t main -x 100 -y 30");
  // Status on row 29 and hints on row 30 (0-based 28 and 29) only after a redraw.
  ASSERT_TRUE(t.waitFor([&](const std::string& s) {
    return row(s, 28).find("已加载 3 个主题") != std::string::npos && row(s, 29).starts_with(" j/k 选择");
  }, &s)) << s;

  t.type("g");
  ASSERT_TRUE(t.waitForText("筛选板块", &s)) << s;
  t.tmux("resize-window -t main -x 90 -y 20");
  ASSERT_TRUE(t.waitFor([&](const std::string& s) {
    return row(s, 18).starts_with(" 筛选板块") && row(s, 19).starts_with(" 板块 1/");
  }, &s)) << s;
  t.press("Escape");
  ASSERT_TRUE(t.waitForText("已取消", &s)) << s;
  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
}

// SIGTERM while the list is shown: the shell gets its terminal back as it was, with the normal
// screen and a visible cursor, and sees the signal in the exit status (128 + 15).
TEST(EndToEnd, TerminateLeavesAUsableTerminal) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  const fs::path pidFile = dir / "pid";
  TmuxSession t(dir.path(), "sh -c " + shellQuote("echo $$ > " + shellQuote(pidFile.string()) + "; exec " +
                                                  shellQuote(binary()) + " --demo --config " +
                                                  shellQuote(dir / "config.json")));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "1 0");
  const pid_t pid = std::stoi(readFile(pidFile));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(t.waitForText("EXIT:143", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
}

// The binary against the loopback fake site, with a cookie in its configuration file.
class SiteEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TMUX();
    auto page = [&](const std::string& path, const std::string& file) {
      site.reply("GET", path, 200, "text/html; charset=utf-8", readFixture("app/" + file));
    };
    page("/topic/7", "topic_rich.html");
    page("/topic_edit", "new_topic.html");
    page("/forum/4", "forum_list.html");
    const std::string list = readFixture("app/list.html");
    site.on("GET", "/", [list](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=fresh; Path=/");
      res.set_content(list, "text/html; charset=utf-8");
    });
    site.reply("GET", "/user/1374", 200, "application/json",
               R"([{"id":"m1","from":"dave","from_uid":"2002","content":"周末一起喝茶","unread":true,)"
               R"("kind":"回复","text":"dave 回复了你的主题","url":"/topic/7?floor=2"}])");
    site.reply("POST", "/daily_checkin", 200, "application/json", R"({"ok":1,"message":"签到成功，获得 5 积分"})");
    std::ofstream(configPath()) << R"({"base_url": ")" << site.url()
                                << R"(", "cookie": "bbs_auth=1374.sig; bbs_csrf=tok", "timeout_sec": 5})";
  }

  std::string configPath() const { return dir / "config.json"; }
  std::unique_ptr<TmuxSession> start(const std::string& options = "") {
    // The loopback site must not be reached through a proxy of the environment.
    return std::make_unique<TmuxSession>(
        dir.path(), "env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u all_proxy " +
                        shellQuote(binary()) + " --config " + shellQuote(configPath()) + options);
  }

  TempDir dir;
  quorvan::testing::FakeSite site;
};

TEST_F(SiteEndToEnd, BrowsesTheSite) {
  auto t = start();
  std::string s;
  ASSERT_TRUE(t->waitForText("第二个主题", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 全部板块 第 1 页")) << s;
  EXPECT_TRUE(lineWith(s, "富文本测试主题").starts_with(" >[顶] 富文本测试主题 5 · 技术交流 · alice")) << s;
  EXPECT_NE(s.find("全部板块 · 第 1 页 · 已加载 2 个主题"), std::string::npos);

  // The site set a cookie while answering: the configuration file holds the merged header.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (readFile(configPath()).find("session=fresh") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string saved = readFile(configPath());
  EXPECT_NE(saved.find("session=fresh"), std::string::npos) << saved;
  EXPECT_NE(saved.find("bbs_auth=1374.sig"), std::string::npos) << saved;

  // A topic with rich content; its links are hyperlinks on the terminal.
  t->type("o");
  ASSERT_TRUE(t->waitForText("共 2 楼", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · [技术交流] 富文本测试主题")) << s;
  for (const char* text : {"第一段文字", "• 要点一", "> 引用的话", "二楼回复", "楼主", "2楼"})
    EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
  const std::string other = std::string(core::kDefaultSiteOrigin) + "/topic/9";
  EXPECT_NE(s.find("另一个主题 (" + other + ")"), std::string::npos) << s;
  // Replayed on a terminal of the session's size, the links' cells carry their targets.
  testing::TerminalModel screen(80, 24);
  screen.feed(t->rawOutput());
  EXPECT_TRUE(screen.linked(other, other));
  EXPECT_TRUE(screen.linked("https://example.com/docs", "https://example.com/docs"));

  // The forum filter: the third choice is 技术交流.
  t->type("b");
  ASSERT_TRUE(t->waitForText("已返回", &s)) << s;
  t->type("g");
  ASSERT_TRUE(t->waitForText("筛选板块", &s)) << s;
  EXPECT_NE(s.find("板块 1/3"), std::string::npos) << s;
  t->press("Right");
  t->press("Right");
  ASSERT_TRUE(t->waitForText("板块 3/3", &s)) << s;
  t->press("Enter");
  ASSERT_TRUE(t->waitForText("技术板块里的帖子", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 板块 · 技术交流 第 1 页")) << s;

  t->type("c");
  ASSERT_TRUE(t->waitForText("签到成功，获得 5 积分", &s)) << s;

  t->type("m");
  ASSERT_TRUE(t->waitForText("已加载 1 条私信", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 私信")) << s;
  EXPECT_NE(s.find("dave · UID 2002"), std::string::npos) << s;
  EXPECT_NE(s.find("周末一起喝茶"), std::string::npos) << s;

  t->type("n");
  ASSERT_TRUE(t->waitForText("通知 · 已加载 1 条", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 我的通知")) << s;
  EXPECT_NE(s.find("[回复 · #2] dave 回复了你的主题"), std::string::npos) << s;
  EXPECT_NE(s.find(site.url() + "/topic/7?floor=2"), std::string::npos) << s;

  t->type("q");
  ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
}

// What was read stays in the local store beside the configuration file: started again with
// -offline, the client shows the list and the topic from there, and asks the site nothing.
TEST_F(SiteEndToEnd, ATopicReadOnceReadsOffline) {
  std::string s;
  {
    auto t = start();
    ASSERT_TRUE(t->waitForText("已加载 2 个主题", &s)) << s;
    t->type("o");
    ASSERT_TRUE(t->waitForText("共 2 楼", &s)) << s;
    t->type("q");
    ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "quorvan.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  site.clear();
  fs::remove(dir / "go");
  auto t = start(" -offline");
  ASSERT_TRUE(t->waitForText("离线模式 · 全部板块 · 第 1 页 · 已加载 2 个主题", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 全部板块 第 1 页 · 本地副本 刚刚  [离线]")) << s;
  t->type("o");
  ASSERT_TRUE(t->waitForText("离线模式 · 共 2 楼", &s)) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · [技术交流] 富文本测试主题 · 本地副本 刚刚  [离线]")) << s;
  for (const char* text : {"第一段文字", "二楼回复"}) EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
  // The editor opens; what is written stays as a draft, and nothing is sent.
  t->type("a");
  ASSERT_TRUE(t->waitForText("回复 (Enter 提交", &s)) << s;
  t->type("draft\r");
  ASSERT_TRUE(t->waitForText("离线：已存为草稿，连接站点后按 a 发送", &s)) << s;
  t->type("q");
  ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
  EXPECT_TRUE(site.requests().empty());
}

// A request that stalls: Esc stops it at once, and a key typed during the wait does not fire
// afterwards.
TEST_F(SiteEndToEnd, EscapeStopsAStalledRequest) {
  // Shared with the handler, which is still stalled when the test body ends.
  struct Arrival {
    std::mutex mu;
    std::condition_variable cv;
    bool reached = false;
  };
  auto arrival = std::make_shared<Arrival>();
  site.on("GET", "/topic/7", [this, arrival](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(arrival->mu);
      arrival->reached = true;
    }
    arrival->cv.notify_all();
    site.stall(std::chrono::seconds(600));
    res.set_content("<p>late</p>", "text/html");
  });
  auto t = start();
  std::string s;
  ASSERT_TRUE(t->waitForText("已加载 2 个主题", &s)) << s;
  t->type("o");
  {
    std::unique_lock lock(arrival->mu);
    ASSERT_TRUE(arrival->cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrival->reached; }));
  }
  ASSERT_TRUE(t->waitForText("[加载中…]", &s)) << s;
  t->type("r");  // would reload the list once the wait is over, if it were kept
  t->press("Escape");
  ASSERT_TRUE(t->waitForText("已取消", &s)) << s;
  EXPECT_EQ(s.find("[加载中…]"), std::string::npos) << s;
  EXPECT_TRUE(s.starts_with(" quorvan · 全部板块 第 1 页")) << s;
  // Keys are handled in order: once help is open, a kept "r" would have been handled already.
  t->type("?");
  ASSERT_TRUE(t->waitForText("全部快捷键 · ? / b / Esc 返回", &s)) << s;
  EXPECT_EQ(site.count("GET", "/"), 1u);
  EXPECT_EQ(site.count("GET", "/topic/7"), 1u);
  t->type("q");
  ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
}

// Site text carrying terminal controls, raw and as character references, reaches the screen
// as U+FFFD and changes nothing in the terminal.
TEST_F(SiteEndToEnd, EscapeInjectionIsShownHarmlessly) {
  const std::string attack = "A\x1b]0;pwned\x07" "B\x1b[2JC\x1b]8;;http://evil.test/\x07x\x1b\\D&#27;]0;pwned&#7;E";
  site.reply("GET", "/", 200, "text/html; charset=utf-8",
             "<ul class=\"post-list\"><li class=\"post-item\"><a class=\"post-title\" href=\"/topic/66\">T" +
                 attack + "</a></li></ul>");
  site.reply("GET", "/topic/66", 200, "text/html; charset=utf-8",
             "<h1 class=\"post-content-title\">T" + attack +
                 "</h1><ul><li class=\"post-item post-entry\" data-floor=\"1\">"
                 "<a class=\"post-author\" href=\"/user/5\">m" + attack +
                 "</a><div class=\"post-content\"><p>body" + attack + "</p></div></li></ul>");
  auto t = start();
  std::string s;
  ASSERT_TRUE(t->waitForText("已加载 1 个主题", &s)) << s;
  const std::string before = t->display("#{pane_title}");
  t->type("o");
  ASSERT_TRUE(t->waitForText("共 1 楼", &s)) << s;
  EXPECT_NE(s.find("bodyA\uFFFD]0;pwned\uFFFDB\uFFFD[2JC\uFFFD]8;;http://evil.test/\uFFFDx\uFFFD\\D\uFFFD]0;pwned\uFFFDE"),
            std::string::npos)
      << s;
  EXPECT_EQ(t->display("#{pane_title}"), before);
  EXPECT_EQ(t->display("#{alternate_on} #{cursor_flag}"), "1 0");
  const std::string raw = t->rawOutput();
  EXPECT_EQ(raw.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(raw.find("evil.test/\x07"), std::string::npos);
  EXPECT_EQ(raw.find("\x07"), std::string::npos);
  t->type("q");
  ASSERT_TRUE(t->waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t->display("#{alternate_on} #{cursor_flag}"), "0 1");
}

}  // namespace
}  // namespace quorvan::app
