// The first run in a terminal, against the loopback site: the setup asks for the address and
// the cookie, saves them, and the list follows from that site with that cookie.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/fake_site.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::readFixture;
using testing::shellQuote;
using testing::TempDir;
using testing::TmuxSession;

std::string startCommand(const std::string& config, const std::string& options = "") {
  // No cookie from the environment, and no proxy between the client and the loopback site.
  return "env -u QUORVAN_COOKIE -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u all_proxy " +
         shellQuote(QUORVAN_BINARY) + " --config " + shellQuote(config) + options;
}

TEST(FirstRunEndToEnd, AsksSavesAndBrowsesTheSiteWithTheCookie) {
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  quorvan::testing::FakeSite site;
  site.reply("GET", "/", 200, "text/html; charset=utf-8", readFixture("app/list.html"));
  const std::string config = dir / "conf/config.json";
  TmuxSession t(dir.path(), startCommand(config));
  std::string s;
  ASSERT_TRUE(t.waitForText("首次运行设置", &s)) << s;
  EXPECT_NE(s.find(QUORVAN_DEFAULT_ORIGIN), std::string::npos) << s;  // filled in
  EXPECT_TRUE(site.requests().empty());
  t.press("C-u");
  t.type(site.url() + "\r");
  ASSERT_TRUE(t.waitForText("Cookie 请求头", &s)) << s;
  // Pasted, as from the browser's copy (bracketed: the line break in it is no Enter).
  t.tmux("set-buffer -- " + shellQuote("bbs_auth=SECRET.sig; bbs_csrf=tok\n"));
  t.tmux("paste-buffer -p -t main");
  ASSERT_TRUE(t.waitForText("（已输入）", &s)) << s;
  EXPECT_EQ(s.find("SECRET"), std::string::npos) << s;
  t.type("\r");
  ASSERT_TRUE(t.waitForText("第二个主题", &s)) << s;
  const auto home = site.find("GET", "/");
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->header("Cookie"), "bbs_auth=SECRET.sig; bbs_csrf=tok");

  const std::string saved = readFile(config);
  EXPECT_NE(saved.find("\"base_url\": \"" + site.url() + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"cookie\": \"bbs_auth=SECRET.sig; bbs_csrf=tok\""), std::string::npos) << saved;
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.rawOutput().find("SECRET"), std::string::npos);  // never written to the terminal

  // The next run asks nothing: the list at once.
  TempDir other;
  TmuxSession again(other.path(), startCommand(config));
  ASSERT_TRUE(again.waitForText("第二个主题", &s)) << s;
  EXPECT_EQ(s.find("首次运行设置"), std::string::npos) << s;
}

TEST(FirstRunEndToEnd, CtrlCLeavesWithoutAFileAndADemoOrACookieAsksNothing) {
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string config = dir / "config.json";
  {
    TmuxSession t(dir.path(), startCommand(config));
    std::string s;
    ASSERT_TRUE(t.waitForText("首次运行设置", &s)) << s;
    t.press("C-c");
    ASSERT_TRUE(t.waitForText("EXIT:1", &s)) << s;
    EXPECT_NE(s.find("quorvan: 已取消首次设置，没有保存配置"), std::string::npos) << s;
    EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
    EXPECT_FALSE(fs::exists(config));
  }
  {
    TempDir other;
    TmuxSession t(other.path(), startCommand(config, " --demo"));
    std::string s;
    ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
    EXPECT_EQ(s.find("首次运行设置"), std::string::npos);
    t.type("q");
    ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  }
}

}  // namespace
}  // namespace quorvan::app
