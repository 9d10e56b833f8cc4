// End-to-end: the real binary in a tmux pane asks the terminal its questions before the first
// frame, and takes answers typed into the pane later as answers, not as keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/files.h"
#include "support/temp_dir.h"
#include "term/queries.h"
#include "term/screen_control.h"
#include "term/terminal_modes.h"
#include "tmux_session.h"

namespace quorvan::app {
namespace {

using testing::shellQuote;
using testing::TempDir;
using testing::TmuxSession;

using testing::lineWith;

// The bytes as tmux's send-keys -H takes them: each one in hex, so that ESC goes in as it is.
std::string hexKeys(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x ", b);
    out += buf;
  }
  return out;
}

TEST(TerminalAnswersEndToEnd, QuestionsBeforeTheFirstFrameAndAnswersAreNoKeys) {
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(QUORVAN_BINARY) + " --demo --config " + shellQuote(dir / "config.json"));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;

  // Taken over, asked, then the first frame.
  const std::string raw = t.rawOutput();
  const std::string opening = std::string(term::kTakeOver) + term::startupQueries();
  EXPECT_TRUE(raw.starts_with(opening));
  EXPECT_TRUE(raw.substr(opening.size())
                  .starts_with(std::string(term::kSyncBegin) + std::string(term::kCursorHome) + std::string(term::kClearScreen)));

  // Answers as a terminal might send them now (tmux answers some of the questions itself):
  // were they keys, r would reload, g open the forum picker, c check in, ? open the help.
  t.tmux("send-keys -t main -H " +
         hexKeys("\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[6;20;10t\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c"));
  t.type("j");
  ASSERT_TRUE(t.waitFor([](const std::string& s) { return lineWith(s, "分享一个好用的命令行工具").starts_with(" >"); }, &s))
      << s;
  EXPECT_NE(s.find("全部板块 · 第 1 页 · 已加载 3 个主题"), std::string::npos) << s;
  EXPECT_EQ(s.find("筛选板块"), std::string::npos) << s;
  EXPECT_EQ(s.find("全部快捷键"), std::string::npos) << s;

  t.type("q");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
}

}  // namespace
}  // namespace quorvan::app
