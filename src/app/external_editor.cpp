// The user's own editor on a private temporary file, on the lent terminal.
#include "app/external_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvan::app {

namespace {

bool setToSomething(const char* v) { return v != nullptr && *v != '\0'; }

Error fileError(std::string_view what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// A file made with mkstemps and removed when this goes, whatever happened in between.
class PrivateFile {
 public:
  PrivateFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(setToSomething(dir) ? dir : "/tmp") + "/quorvan-XXXXXX.md";
    fd_ = ::mkstemps(path_.data(), 3);  // mode 0600: only the user reads the draft
    if (fd_ < 0) path_.clear();
  }
  ~PrivateFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  bool made() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  Status write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::unexpected(fileError("写入临时文件失败"));
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd_);
    fd_ = -1;
    return {};
  }

  // Read by its name: an editor may have replaced the file rather than written into it.
  Result<std::string> read() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(fileError("读取临时文件失败"));
    std::string out;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const Error e = fileError("读取临时文件失败");
        ::close(fd);
        return std::unexpected(e);
      }
      if (n == 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

EditorCommand editorCommand(const char* visual, const char* editor, const std::string& file) {
  EditorCommand c;
  c.command.program = "sh";
  c.command.terminal = true;
  std::string script;
  if (setToSomething(visual)) {
    script = "$VISUAL \"$1\"";
    c.shown = visual;
  } else if (setToSomething(editor)) {
    script = "$EDITOR \"$1\"";
    c.shown = editor;
  } else {
    script = "vi \"$1\"";
    c.shown = "vi";
  }
  c.command.args = {"-c", std::move(script), "sh", file};
  return c;
}

std::string editedText(std::string text) {
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
  return text;
}

Result<std::string> editExternally(std::string_view text, const LendTerminal& lend) {
  PrivateFile file;
  if (!file.made()) return std::unexpected(fileError("无法创建临时文件"));
  // A text file ends with a line break, as editors keep it; editedText takes it off again.
  if (auto st = file.write(text.empty() ? std::string() : std::string(text) + "\n"); !st)
    return std::unexpected(st.error());
  const EditorCommand c = editorCommand(std::getenv("VISUAL"), std::getenv("EDITOR"), file.path());
  if (auto st = runTerminalProgram(c.command, lend, "编辑器", c.shown); !st) return std::unexpected(st.error());
  auto back = file.read();
  if (!back) return std::unexpected(back.error());
  return editedText(std::move(*back));
}

}  // namespace quorvan::app
