// The browser key: the command chosen from BROWSER and the configuration, and the link opened
// through stub browsers (a graphical one held on a fifo until the test lets it go, a terminal
// one on a terminal seam that records the lending).
#include "app/browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "scoped_path.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::FakeTerminal;
using testing::readFile;
using testing::testApp;

TEST(BrowserCommand, FromTheVariableAndTheConfiguration) {
  const std::string L = "https://bbs.test/topic/7?floor=2";
  struct Case {
    std::optional<std::string> variable;
    std::vector<std::string> terminalPrograms;
    BrowserCommand want;
  };
  const Case cases[] = {
      {std::nullopt, {}, {"xdg-open", {L}, false}},
      {"", {}, {"xdg-open", {L}, false}},
      {" \t ", {}, {"xdg-open", {L}, false}},
      {"::", {}, {"xdg-open", {L}, false}},
      {"firefox", {}, {"firefox", {L}, false}},
      {"  firefox\t--new-window  ", {}, {"firefox", {"--new-window", L}, false}},
      // Quotes and dollars are plain characters: no shell reads the words.
      {"sh -c 'open $0' x", {}, {"sh", {"-c", "'open", "$0'", "x", L}, false}},
      // %s is the link wherever it stands, %% a percent sign; the link then is not appended.
      {"chromium --app=%s", {}, {"chromium", {"--app=" + L}, false}},
      {"view %s 100%% %%s", {}, {"view", {L, "100%", "%s"}, false}},
      {"view 50%", {}, {"view", {"50%", L}, false}},
      // A colon-separated list: its first entry that names a program.
      {"firefox:w3m", {}, {"firefox", {L}, false}},
      {"w3m -no-mouse:firefox", {}, {"w3m", {"-no-mouse", L}, true}},
      {" :lynx", {}, {"lynx", {L}, true}},
      // The known terminal browsers, by the name of the program.
      {"w3m", {}, {"w3m", {L}, true}},
      {"/usr/bin/lynx -nocolor", {}, {"/usr/bin/lynx", {"-nocolor", L}, true}},
      {"elinks", {}, {"elinks", {L}, true}},
      {"links", {}, {"links", {L}, true}},
      {"links2", {}, {"links2", {L}, false}},
      {"/home/w3m/firefox", {}, {"/home/w3m/firefox", {L}, false}},
      // The configuration's terminal programs: by name or by the whole word.
      {"tuibrowse -x", {"tuibrowse"}, {"tuibrowse", {"-x", L}, true}},
      {"/opt/web/bin/view", {"view"}, {"/opt/web/bin/view", {L}, true}},
      {"/opt/web/bin/view", {"/opt/web/bin/view"}, {"/opt/web/bin/view", {L}, true}},
      {"/opt/other/view", {"/opt/web/bin/view"}, {"/opt/other/view", {L}, false}},
      {"firefox", {"tuibrowse"}, {"firefox", {L}, false}},
  };
  for (const Case& c : cases) {
    const BrowserCommand got = browserCommand(BrowserSettings{c.variable, c.terminalPrograms}, L);
    EXPECT_EQ(got, c.want) << "BROWSER=" << c.variable.value_or("(unset)") << " -> " << got.program << " ("
                           << got.args.size() << " args) terminal " << got.terminal;
  }
}

TEST(BrowserCommand, OnlyWebLinksGoToTheBrowser) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://bbs.test/topic/1", true}, {"http://x", true},     {"HTTPS://BBS.TEST/", true},
      {"http://", false},                 {"https://", false},     {"/topic/1", false},
      {"", false},                        {"--help", false},       {"-dump", false},
      {"file:///etc/passwd", false},      {"javascript:x", false}, {"ftp://x", false},
  };
  for (const auto& [link, want] : cases) EXPECT_EQ(isWebLink(link), want) << link;
}

// Stub browsers in a directory of their own.
class OpenInBrowser : public ::testing::Test {
 protected:
  client::Config cfg = [] {
    client::Config c = client::DefaultConfig();
    c.BaseURL = "https://bbs.test";
    return c;
  }();
  std::unique_ptr<client::Client> demo = client::NewDemo(cfg);
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();
  testing::TempDir dir;

  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Polls for a file that a stub writes; bounded, so a stub that never runs fails the test.
  bool waitForFile(const std::string& path) const {
    for (const auto end = Clock::now() + std::chrono::seconds(10); Clock::now() < end;) {
      if (fs::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// The graphical stub records what it was given and where it runs, then blocks on a fifo that
// only the test opens, after the key has returned: the client did not wait for it.
TEST_F(OpenInBrowser, AGraphicalBrowserIsStartedDetached) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string d = dir.path();
  const std::string browser = script("viewer", "printf '%s\\n' \"$@\" > '" + d + "/args'\n" +
                                                   "readlink /proc/$$/fd/0 > '" + d + "/stdin'\n" +
                                                   "cut -d' ' -f6 /proc/$$/stat > '" + d + "/sid'\n" +
                                                   "echo $$ > '" + d + "/pid'\n" +
                                                   "read line < '" + fifo + "'\n" +
                                                   "echo \"$line\" > '" + d + "/released'\n");
  a.browser.browserVariable = browser + " --new-window";
  a.loadTopics(ctx);
  a.sel = 1;
  bool lent = false;
  a.term.lend = [&](const std::function<void()>& away) {
    lent = true;
    away();
  };
  a.handleInput(ctx, "W");  // lower case only, as y
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");
  a.handleInput(ctx, "w");
  EXPECT_EQ(a.status, "已在浏览器中打开: https://bbs.test/topic/98");
  EXPECT_FALSE(lent);  // a graphical browser leaves the terminal alone

  // The stub is still blocked on the fifo; let it go.
  int fd = -1;
  for (const auto end = Clock::now() + std::chrono::seconds(10); fd < 0 && Clock::now() < end;) {
    fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until the stub opens it
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(fd, 0) << "the browser never opened the fifo";
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  ASSERT_TRUE(waitForFile(dir / "released"));
  EXPECT_EQ(readFile(dir / "args"), "--new-window\nhttps://bbs.test/topic/98\n");
  EXPECT_EQ(readFile(dir / "stdin"), "/dev/null\n");
  EXPECT_EQ(readFile(dir / "sid"), readFile(dir / "pid"));  // a session of its own
  // Nothing of it is left to wait for: it was never a child of this process.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenInBrowser, AMissingProgramIsAStatusLineError) {
  a.loadTopics(ctx);
  a.browser.browserVariable = dir / "no-such-browser";
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "无法启动浏览器 " + (dir / "no-such-browser") + ": No such file or directory");

  testing::ScopedPath path(dir.path());  // nothing to find there
  a.browser.browserVariable.reset();
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "无法启动浏览器 xdg-open: No such file or directory");
  a.browser.browserVariable = "lynx";
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "无法启动浏览器 lynx: No such file or directory");
  EXPECT_EQ(a.view, View::topics);
}

TEST_F(OpenInBrowser, NothingToOpen) {
  const std::string ran = dir / "ran";
  a.browser.browserVariable = script("viewer", "touch '" + ran + "'\n");
  a.loadMessages(ctx);
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "当前无可打开的链接");
  a.loadActivity(ctx, "topics");
  a.activity[0].URL = "javascript:alert(1)";
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "只能在浏览器中打开 http/https 链接: javascript:alert(1)");
  a.activity[0].URL = "--remote-debugging-port=9222";
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "只能在浏览器中打开 http/https 链接: --remote-debugging-port=9222");
  a.activity[0].URL = "/topic/5";
  a.openInBrowser(ctx);
  EXPECT_EQ(a.status, "已在浏览器中打开: https://bbs.test/topic/5");
  EXPECT_TRUE(waitForFile(ran));
}

// A terminal browser runs inside the lending and is waited for. While it runs, SIGINT does not
// reach this process (the stub sends its parent one), while the browser itself gets it at its
// default; afterwards the dispositions are as before.
TEST_F(OpenInBrowser, ATerminalBrowserBorrowsTheTerminalAndIsWaitedFor) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGINT, &dfl, &before), 0);

  const std::string d = dir.path();
  const std::string browser =
      script("w3m", "printf '%s\\n' \"$@\" >> '" + d + "/args'\n" +
                        "case $(cat '" + d + "/mode') in\n"
                        "  parent) kill -INT $PPID; exit 0 ;;\n"
                        "  self) kill -INT $$; exit 0 ;;\n"
                        "  fail) exit 3 ;;\n"
                        "esac\n");
  a.browser.browserVariable = browser;
  std::vector<std::string> log;
  a.term.lend = [&](const std::function<void()>& away) {
    log.push_back("lent");
    away();
    log.push_back(readFile(dir / "args"));
  };
  a.openTopicID(ctx, "55", 0);
  a.sel = 1;
  struct Case {
    std::string mode;
    std::string status;
  };
  const Case cases[] = {
      {"parent", "已在浏览器中打开: https://bbs.test/topic/55?floor=2"},
      {"self", "浏览器 " + browser + " 出错: signal: Interrupt"},
      {"fail", "浏览器 " + browser + " 出错: exit status 3"},
  };
  std::string args;
  for (const Case& c : cases) {
    std::ofstream(dir / "mode") << c.mode;
    a.handleInput(ctx, "w");
    EXPECT_EQ(a.status, c.status) << c.mode;
    args += "https://bbs.test/topic/55?floor=2\n";
    ASSERT_EQ(log.size(), 2u) << c.mode;
    EXPECT_EQ(log[0], "lent");
    EXPECT_EQ(log[1], args);  // it had run when the terminal came back
    log.clear();
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << c.mode;
  }
  ::sigaction(SIGINT, &before, nullptr);
}

}  // namespace
}  // namespace quorvan::app
