// The clipboard writer: hands a text to the first outside clipboard program that works.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/state.h"

extern char** environ;

namespace quorvan::app {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Writes the whole text to the pipe. SIGPIPE is held back meanwhile, so a program that exits
// without reading its input gives an EPIPE here instead of ending this process.
void feed(int fd, std::string_view text) {
  sigset_t pipeSet;
  sigset_t old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool broken = false;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      broken = errno == EPIPE;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (broken && !sigismember(&old, SIGPIPE)) {
    // Take the pending SIGPIPE that the failed write raised before unblocking.
    timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

Status runClipboard(const std::string& program, const std::vector<std::string>& args, const std::string& text) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH itself; no shell sees the program name or the arguments.
  const int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (err != 0) {
    ::close(fds[1]);
    return fail("exec: \"" + program + "\": " + errnoText(err));
  }
  feed(fds[1], text);
  ::close(fds[1]);

  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail("wait: " + errnoText(errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return fail(std::string("signal: ") + strsignal(WTERMSIG(status)));
  return fail("clipboard program ended abnormally");
}

Status writeClipboard(const std::string& text) {
  struct Program {
    const char* name;
    std::vector<std::string> args;
  };
  const Program programs[] = {
      {"wl-copy", {}},
      {"xclip", {"-selection", "clipboard", "-in"}},
      {"xsel", {"--clipboard", "--input"}},
  };
  for (const Program& p : programs)
    if (runClipboard(p.name, p.args, text)) return {};
  return fail("未找到可用的剪贴板工具（wl-copy/xclip/xsel）");
}

}  // namespace quorvan::app
