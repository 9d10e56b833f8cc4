// End-to-end: the browser key in the real binary, in a tmux pane, with a stub terminal browser
// named w3m that records the terminal's modes and its argument, and waits for a typed line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace quorvan::app {
namespace {

using testing::readFile;
using testing::shellQuote;
using testing::TempDir;
using testing::TmuxSession;

// Row n (0-based) of a captured screen.
std::string row(const std::string& screen, std::size_t n) {
  std::size_t b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t nl = screen.find('\n', b);
    if (nl == std::string::npos) return "";
    b = nl + 1;
  }
  return screen.substr(b, screen.find('\n', b) - b);
}

// The settings that `stty -a` prints, as words ("icanon", "-echo", ...).
std::set<std::string> sttyWords(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) {
    while (!w.empty() && w.back() == ';') w.pop_back();
    words.insert(w);
  }
  return words;
}

TEST(BrowserEndToEnd, ATerminalBrowserGetsTheTerminalAndTheClientComesBackRedrawn) {
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string d = dir.path();
  const std::string w3m = dir / "w3m";
  std::ofstream(w3m) << "#!/bin/sh\n"
                     << "n=$(($(cat '" << d << "/count' 2>/dev/null || echo 0) + 1))\n"
                     << "echo $n > '" << d << "/count'\n"
                     << "stty -a > '" << d << "/mode.part' && mv '" << d << "/mode.part' '" << d << "/mode'\n"
                     << "printf '%s\\n' \"$@\" > '" << d << "/args'\n"
                     << "echo \"STUB-W3M-READY $n\"\n"
                     << "read line\n"
                     << "echo \"$line\" > '" << d << "/line'\n";
  ::chmod(w3m.c_str(), 0755);
  // Job control, as in a login shell: the client runs as a job of its own in the terminal's
  // foreground, so Ctrl+C reaches the client's process group and not the shell of the pane.
  TmuxSession t(dir.path(), "set -m; BROWSER=" + shellQuote(w3m) + " " + shellQuote(QUORVAN_BINARY) + " --demo --config " +
                                shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  const std::size_t framesBefore = t.rawOutput().size();

  // w on the first topic: the stub runs on the normal screen, in the terminal's cooked mode.
  t.type("w");
  ASSERT_TRUE(t.waitForText("STUB-W3M-READY 1", &s)) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
  const std::set<std::string> mode = sttyWords(readFile(dir / "mode"));
  EXPECT_TRUE(mode.contains("icanon") && mode.contains("echo") && mode.contains("isig") && mode.contains("opost"))
      << readFile(dir / "mode");
  EXPECT_EQ(readFile(dir / "args"), std::string(QUORVAN_DEFAULT_ORIGIN) + "/topic/101\n");

  // The window changes size meanwhile; the line typed is the stub's, echoed by the terminal.
  t.tmux("resize-window -t main -x 100 -y 30");
  t.type("typed for the browser\n");
  ASSERT_TRUE(t.waitFor([](const std::string& s) {
    return row(s, 28).find("已在浏览器中打开: " QUORVAN_DEFAULT_ORIGIN "/topic/101") != std::string::npos &&
           row(s, 29).starts_with(" j/k 选择") && s.find("站点使用反馈与建议") != std::string::npos;
  }, &s)) << s;
  EXPECT_EQ(readFile(dir / "line"), "typed for the browser\n");
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "1 0");
  const std::string raw = t.rawOutput().substr(framesBefore);
  // Mouse reports are off while the browser has the terminal, and on again afterwards.
  const std::size_t left = raw.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[0m\x1b[?1049l");
  const std::size_t stub = raw.find("STUB-W3M-READY 1");
  const std::size_t back =
      raw.find("\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h", stub == std::string::npos ? 0 : stub);
  EXPECT_LT(left, stub);
  EXPECT_NE(back, std::string::npos);

  // Ctrl+C while the stub runs ends the stub, not the client.
  t.type("w");
  ASSERT_TRUE(t.waitForText("STUB-W3M-READY 2", &s)) << s;
  t.press("C-c");
  ASSERT_TRUE(t.waitForText("出错: signal: Interrupt", &s)) << s;
  EXPECT_NE(s.find("站点使用反馈与建议"), std::string::npos) << s;
  t.type("j");  // the keys work on
  ASSERT_TRUE(t.waitFor([](const std::string& s) {
    const std::size_t at = s.find("分享一个好用的命令行工具");
    const std::size_t start = s.rfind('\n', at);
    return at != std::string::npos && s.compare(start == std::string::npos ? 0 : start + 1, 2, " >") == 0;
  }, &s)) << s;
  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
}

}  // namespace
}  // namespace quorvan::app
