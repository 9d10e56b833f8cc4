// End-to-end: the real binary in an 80x24 tmux pane, in demo mode and against the loopback
// fake site.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "tmux_session.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::readWholeFile;
using testing::shellQuote;
using testing::TmuxSession;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/quorvan-e2e-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string binary() { return QUORVAN_BINARY; }

// The line of the screen that contains text, or the empty text.
std::string lineWith(const std::string& screen, const std::string& text) {
  std::size_t p = screen.find(text);
  if (p == std::string::npos) return "";
  std::size_t b = screen.rfind('\n', p);
  b = b == std::string::npos ? 0 : b + 1;
  return screen.substr(b, screen.find('\n', p) - b);
}

#define SKIP_WITHOUT_TMUX() \
  if (!testing::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

TEST(EndToEnd, StandardInputNotATerminal) {
  TempDir dir;
  const fs::path cfg = dir.path() / "sub" / "config.json";
  const std::string cmd = shellQuote(binary()) + " --config " + shellQuote(cfg.string()) + " </dev/null >" +
                          shellQuote((dir.path() / "out").string()) + " 2>" + shellQuote((dir.path() / "err").string());
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readWholeFile(dir.path() / "err"), "quorvan: 需要在交互式终端中运行\n");
  EXPECT_EQ(readWholeFile(dir.path() / "out"), "");  // nothing written to the screen
  EXPECT_TRUE(fs::exists(cfg));
}

TEST(EndToEnd, DemoSession) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(binary()) + " --demo --config " + shellQuote((dir.path() / "config.json").string()));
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
                        &s, std::chrono::seconds(8), true))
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
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
  const std::string raw = t.rawOutput();
  EXPECT_TRUE(raw.starts_with("\x1b[?1049h\x1b[?25l")) << raw.substr(0, 40);
  EXPECT_NE(raw.find("\x1b[?25h\x1b[0m\x1b[?1049l"), std::string::npos);
}

TEST(EndToEnd, CtrlCQuitsAndTheScreenIsLeft) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession t(dir.path(), shellQuote(binary()) + " --demo --config " + shellQuote((dir.path() / "config.json").string()));
  std::string s;
  ASSERT_TRUE(t.waitForText("已加载 3 个主题", &s)) << s;
  t.press("C-c");
  ASSERT_TRUE(t.waitForText("EXIT:0", &s)) << s;
  EXPECT_NE(s.find("TTY-RESTORED"), std::string::npos) << s;
  EXPECT_EQ(t.display("#{alternate_on} #{cursor_flag}"), "0 1");
}

}  // namespace
}  // namespace quorvan::app
