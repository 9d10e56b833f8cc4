// Ctrl+O: the editor's text in the user's own editor, with a stub editor that records what it
// was given and writes a new text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/external_editor.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quorvan::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeTerminal;
using testing::frameRows;
using testing::readFile;
using testing::TempDir;
using testing::testApp;

// Sets an environment variable for the scope (null: unsets it) and puts it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A stub editor in dir: it notes its arguments, the file's mode, text and name, then writes
// "new text\nline 2\n" over it and exits with the status in dir/status (0 when none).
std::string stubEditor(const TempDir& dir) {
  const std::string d = dir.path();
  const std::string path = dir / "stub-editor";
  std::ofstream(path) << "#!/bin/sh\n"
                      << "for last; do :; done\n"
                      << "printf '%s\\n' \"$@\" > '" << d << "/args'\n"
                      << "stat -c %a \"$last\" > '" << d << "/mode'\n"
                      << "cat \"$last\" > '" << d << "/seen'\n"
                      << "printf '%s' \"$last\" > '" << d << "/path'\n"
                      << "printf 'new text\\nline 2\\n' > \"$last\"\n"
                      << "exit $(cat '" << d << "/status' 2>/dev/null || echo 0)\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(OutsideEditor, TheCommandNamesTheVariableNeverItsValue) {
  struct Case {
    const char* visual;
    const char* editor;
    std::string script;
    std::string shown;
  };
  const Case cases[] = {
      {"code -w", "nano", "$VISUAL \"$1\"", "code -w"},
      {nullptr, "nano", "$EDITOR \"$1\"", "nano"},
      {"", "emacs -nw", "$EDITOR \"$1\"", "emacs -nw"},  // set to nothing: unset
      {nullptr, nullptr, "vi \"$1\"", "vi"},
      {"", "", "vi \"$1\"", "vi"},
      {"x'; rm -rf ~; '", nullptr, "$VISUAL \"$1\"", "x'; rm -rf ~; '"},
  };
  for (const Case& c : cases) {
    const EditorCommand got = editorCommand(c.visual, c.editor, "/tmp/a b'$(x)'.md");
    EXPECT_EQ(got.command.program, "sh");
    EXPECT_TRUE(got.command.terminal);
    EXPECT_EQ(got.command.args, (std::vector<std::string>{"-c", c.script, "sh", "/tmp/a b'$(x)'.md"}));
    EXPECT_EQ(got.shown, c.shown);
  }
}

TEST(OutsideEditor, TheFinalLineBreakIsTheFilesNotTheText) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\n", "a"}, {"a\r\n", "a"}, {"a", "a"}, {"a\n\n", "a\n"}, {"", ""}, {"\n", ""},
  };
  for (const auto& [file, text] : cases) EXPECT_EQ(editedText(file), text) << file;
}

// The text goes to a private file in TMPDIR, whose name (spaces, quotes, a command
// substitution) reaches the editor as one argument and is never run; the variable's words are
// the editor and its arguments; the file is gone afterwards.
TEST(OutsideEditor, TheStubEditsAPrivateFileThatIsRemovedAfterwards) {
  TempDir dir;
  const std::string stub = stubEditor(dir);
  const std::string tmp = dir / "a b'$(touch pwned)'";
  fs::create_directory(tmp);
  const ScopedEnv visual("VISUAL", (stub + " -w --wait").c_str());
  const ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  const Result<std::string> got = editExternally("旧的文字\n第二行", nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, "new text\nline 2");
  const std::string path = readFile(dir / "path");
  EXPECT_TRUE(path.starts_with(tmp + "/quorvan-")) << path;
  EXPECT_EQ(readFile(dir / "args"), "-w\n--wait\n" + path + "\n");
  EXPECT_EQ(readFile(dir / "mode"), "600\n");
  EXPECT_EQ(readFile(dir / "seen"), "旧的文字\n第二行\n");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(OutsideEditor, EditorIsUsedWithoutVisual) {
  TempDir dir;
  const std::string stub = stubEditor(dir);
  const ScopedEnv visual("VISUAL", "");
  const ScopedEnv editor("EDITOR", stub.c_str());
  const ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  const Result<std::string> got = editExternally("", nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, "new text\nline 2");
  EXPECT_EQ(readFile(dir / "seen"), "");
  EXPECT_FALSE(fs::exists(readFile(dir / "path")));
}

// An editor that fails or cannot be found: an error that names it, and the file still removed.
TEST(OutsideEditor, AFailedEditorIsAnError) {
  TempDir dir;
  const std::string stub = stubEditor(dir);
  const ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  {
    std::ofstream(dir / "status") << "3\n";
    const ScopedEnv visual("VISUAL", stub.c_str());
    const Result<std::string> got = editExternally("text", nullptr);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "编辑器 " + stub + " 出错: exit status 3");
    EXPECT_FALSE(fs::exists(readFile(dir / "path")));
  }
  {
    const ScopedEnv visual("VISUAL", (dir / "no-such-editor").c_str());
    const Result<std::string> got = editExternally("text", nullptr);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "编辑器 " + (dir / "no-such-editor") + " 出错: exit status 127");
  }
  // Nothing else is left in the directory: the stub, its notes, and no temporary file.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("quorvan-")) << entry.path();
}

class OutsideEditorInTheEditor : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  TempDir dir;
  const std::string stub = stubEditor(dir);
  ScopedEnv tmpdir{"TMPDIR", dir.path().c_str()};
};

// Ctrl+O then Enter: the editor's text is the stub's, its line break a space on one line.
TEST_F(OutsideEditorInTheEditor, TheTextComesBack) {
  const ScopedEnv visual("VISUAL", stub.c_str());
  fake.bursts = {"abc\x0f", "!\r"};
  EXPECT_EQ(a.editLinesPre("标题", "", true), (std::pair<std::string, bool>{"new text\nline 2!", true}));
  EXPECT_EQ(readFile(dir / "seen"), "abc\n");
  // Bracketed paste is off while the editor runs and on again afterwards, before the editor
  // box closes (and switches it off for good).
  const std::size_t off = fake.written.find("\x1b[?2004l");
  ASSERT_NE(off, std::string::npos);
  EXPECT_NE(fake.written.find("\x1b[?2004h", off), std::string::npos);
  fake.bursts = {"\x0f", "\r"};
  EXPECT_EQ(a.editLinesPre("标题", "x", false), (std::pair<std::string, bool>{"new text line 2", true}));
  EXPECT_EQ(readFile(dir / "seen"), "x\n");
}

TEST_F(OutsideEditorInTheEditor, AFailureKeepsTheTextAndSaysSo) {
  std::ofstream(dir / "status") << "1\n";
  const ScopedEnv visual("VISUAL", stub.c_str());
  fake.bursts = {"abc\x0f"};
  fake.writes.clear();
  const auto [text, ok] = a.editText("标题", U"", true);  // ends with the input
  EXPECT_EQ(text, "abc");
  EXPECT_FALSE(ok);
  const std::string message = "编辑器 " + stub + " 出错: exit status 1";
  EXPECT_EQ(a.status, message);
  // The hint row says it, until the next key.
  std::string hintRow;
  for (const std::string& w : fake.writes)
    for (auto& [row, text] : frameRows(w))
      if (row == 24) hintRow = text;
  EXPECT_NE(hintRow.find(message), std::string::npos) << hintRow;
}

}  // namespace
}  // namespace quorvan::app
