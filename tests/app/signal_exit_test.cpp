// The real binary on a pseudo-terminal, ended by a signal while it shows the topic list: the
// terminal is back in the mode it had (cooked), the leave sequence was written (cursor shown,
// normal screen), and the exit status tells the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/pty.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quorvan::app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLeave = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[0m\x1b[?1049l";

// Reads what the program wrote to the pty until pred holds or the time is up.
template <class Pred>
bool readUntil(int master, std::string& out, Pred pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  while (!pred()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return pred();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits for the child within the limit; -1 when it has not ended.
int waitEnded(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (Clock::now() < end) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return -1;
    ::usleep(10000);
  }
  return -1;
}

bool cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_oflag & OPOST); }

class SignalExit : public ::testing::TestWithParam<int> {};

TEST_P(SignalExit, GivesTheTerminalBack) {
  const int sig = GetParam();
  testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  testing::TempDir dir;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 24;
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(cooked(before));

  // No core file from the crash signals.
  rlimit oldCore{};
  ::getrlimit(RLIMIT_CORE, &oldCore);
  rlimit noCore = oldCore;
  noCore.rlim_cur = 0;
  ::setrlimit(RLIMIT_CORE, &noCore);

  std::string bin = QUORVAN_BINARY, config = dir / "config.json";
  std::vector<char*> argv = {bin.data(), const_cast<char*>("--demo"), const_cast<char*>("--config"), config.data(),
                             nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&fa, pty.slave, fd);
  posix_spawn_file_actions_addclose(&fa, pty.master);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Default dispositions in the child, whatever the test runner ignores or blocks.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, bin.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::setrlimit(RLIMIT_CORE, &oldCore);
  ASSERT_EQ(rc, 0) << std::strerror(rc);

  std::string out;
  const bool shown = readUntil(pty.master, out, [&] { return out.find("已加载 3 个主题") != std::string::npos; });
  termios during{};
  ::tcgetattr(pty.slave, &during);
  if (!shown) ::kill(pid, SIGKILL);
  ASSERT_TRUE(shown) << out;
  EXPECT_FALSE(during.c_lflag & ICANON);  // raw while it runs
  const std::size_t lastFrame = out.size();

  ASSERT_EQ(::kill(pid, sig), 0);
  const int status = waitEnded(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(WTERMSIG(status));
  }

  readUntil(pty.master, out, [&] { return out.find(kLeave, lastFrame) != std::string::npos; },
            std::chrono::seconds(2));
  EXPECT_NE(out.find(kLeave, lastFrame), std::string::npos) << out.substr(lastFrame);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_TRUE(cooked(after));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalExit, ::testing::Values(SIGTERM, SIGSEGV, SIGHUP, SIGQUIT, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = sigabbrev_np(info.param);
                           return name;
                         });

}  // namespace
}  // namespace quorvan::app
