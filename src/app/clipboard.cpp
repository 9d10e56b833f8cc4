// The clipboard writer: hands a text to the first outside clipboard program that works, each
// within a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "app/state.h"

extern char** environ;

namespace quorvan::app {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(int err) { return std::strerror(err); }

// Milliseconds left until the deadline, rounded up, never negative.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
}

// Writes the whole text to the non-blocking pipe before the deadline; false when the time ran
// out. SIGPIPE is held back meanwhile, so a program that exits without reading its input gives
// an EPIPE here (the text then simply stops) instead of ending this process.
bool feed(int fd, std::string_view text, Clock::time_point deadline) {
  sigset_t pipeSet;
  sigset_t old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  bool broken = false;
  bool late = false;
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, msLeft(deadline));
      if (r == 0) {
        late = true;
        break;
      }
      continue;
    }
    broken = errno == EPIPE;
    break;
  }
  if (broken && !sigismember(&old, SIGPIPE)) {
    // Take the pending SIGPIPE that the failed write raised before unblocking.
    timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return !late;
}

enum class Waited { exited, late, lost };

// Waits for the program to exit before the deadline and stores its wait status. The wait is
// on a pidfd where the kernel has them, otherwise short sleeps between non-blocking waits.
Waited waitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  Waited result = Waited::late;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      result = Waited::exited;
      break;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = Waited::lost;
      break;
    }
    const int left = msLeft(deadline);
    if (left == 0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, left);
    } else {
      ::usleep(static_cast<useconds_t>(std::min(left, 10)) * 1000);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

}  // namespace

const std::string_view kClipboardTimedOut = "剪贴板工具超时";

Status runClipboard(const std::string& program, const std::vector<std::string>& args, const std::string& text,
                    std::chrono::milliseconds limit) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A process group of its own, so that a program that hangs is ended with whatever it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp searches PATH itself; no shell sees the program name or the arguments.
  const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (err != 0) {
    ::close(fds[1]);
    return fail("exec: \"" + program + "\": " + errnoText(err));
  }
  const auto deadline = Clock::now() + limit;
  const bool fed = feed(fds[1], text, deadline);
  ::close(fds[1]);

  int status = 0;
  const Waited waited = fed ? waitUntil(pid, deadline, status) : Waited::late;
  if (waited == Waited::lost) return fail("wait: " + errnoText(errno));
  if (waited == Waited::late) {
    // Out of time (an X display that never answers, say): end the program and what it started,
    // and collect it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(std::string(kClipboardTimedOut), ErrorKind::timedOut);
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return fail(std::string("signal: ") + strsignal(WTERMSIG(status)));
  return fail("clipboard program ended abnormally");
}

Status writeClipboard(const std::string& text, std::chrono::milliseconds limit) {
  struct Program {
    const char* name;
    std::vector<std::string> args;
  };
  const Program programs[] = {
      {"wl-copy", {}},
      {"xclip", {"-selection", "clipboard", "-in"}},
      {"xsel", {"--clipboard", "--input"}},
  };
  for (const Program& p : programs) {
    auto r = runClipboard(p.name, p.args, text, limit);
    if (r) return {};
    // A program that hangs says the desktop does not answer; the next would wait as long.
    if (r.error().kind == ErrorKind::timedOut) return r;
  }
  return fail("未找到可用的剪贴板工具（wl-copy/xclip/xsel）");
}

}  // namespace quorvan::app
