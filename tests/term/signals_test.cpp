// Resize notices and the handlers' lifetime, in this process on a pty. (The signals that end
// the program are tested on the real binary: tests/app/signal_exit_test.cpp.)
#include "term/fd_input.h"
#include "term/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/pty.h"
#include "term/terminal_modes.h"

namespace quorvan::term {
namespace {

using namespace std::chrono_literals;

struct Sink {
  int fds[2] = {-1, -1};
  Sink() { EXPECT_EQ(::pipe(fds), 0); }
  ~Sink() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

void (*handlerOf(int sig))(int) {
  struct sigaction sa {};
  ::sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

TEST(ResizeNotice, WakesTheWaitForInput) {
  testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  Sink out;
  auto guard = TerminalGuard::acquire(pty.slave, out.fds[1]);
  ASSERT_TRUE(guard.has_value());
  ASSERT_GE(resizeNoticeFd(), 0);

  // A notice that came before the wait, and one that comes while the wait blocks.
  EXPECT_FALSE(inputReady(pty.slave, 0ns));
  ::raise(SIGWINCH);
  EXPECT_TRUE(inputReady(pty.slave, 0ns));  // a short wait for the rest of a key ends too
  auto in = readInput(pty.slave, 256);
  ASSERT_TRUE(in.has_value());
  EXPECT_TRUE(in->resized);
  EXPECT_EQ(in->bytes, "");
  std::thread resizer([] {
    std::this_thread::sleep_for(30ms);
    ::kill(::getpid(), SIGWINCH);
  });
  in = readInput(pty.slave, 256);
  resizer.join();
  ASSERT_TRUE(in.has_value());
  EXPECT_TRUE(in->resized);

  // Several notices before one wait are one notice; keys come next, in bursts of the size asked.
  ::raise(SIGWINCH);
  ::raise(SIGWINCH);
  ASSERT_TRUE(pty.type(std::string(100, 'x')));
  ASSERT_TRUE(pty.waitPending(100));
  in = readInput(pty.slave, 256);
  ASSERT_TRUE(in.has_value());
  EXPECT_TRUE(in->resized);
  in = readInput(pty.slave, 64);
  ASSERT_TRUE(in.has_value());
  EXPECT_FALSE(in->resized);
  EXPECT_EQ(in->bytes, std::string(64, 'x'));
  in = readInput(pty.slave, 64);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->bytes, std::string(36, 'x'));
}

TEST(ResizeNotice, HandlersLiveAsLongAsTheGuard) {
  testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  Sink out;
  const auto winchBefore = handlerOf(SIGWINCH);
  const auto termBefore = handlerOf(SIGTERM);
  {
    auto guard = TerminalGuard::acquire(pty.slave, out.fds[1]);
    ASSERT_TRUE(guard.has_value());
    EXPECT_NE(handlerOf(SIGWINCH), winchBefore);
    EXPECT_NE(handlerOf(SIGTERM), termBefore);
  }
  EXPECT_EQ(handlerOf(SIGWINCH), winchBefore);
  EXPECT_EQ(handlerOf(SIGTERM), termBefore);
  EXPECT_EQ(resizeNoticeFd(), -1);
  EXPECT_FALSE(takeResizeNotice());
  // Without the handlers the wait is on the input alone (a line: the pty is cooked again).
  ::raise(SIGWINCH);
  ASSERT_TRUE(pty.type("q\n"));
  auto in = readInput(pty.slave, 256);
  ASSERT_TRUE(in.has_value());
  EXPECT_FALSE(in->resized);
  EXPECT_EQ(in->bytes, "q\n");
}

TEST(ResizeNotice, AnIgnoredSignalStaysIgnored) {
  testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  Sink out;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &old), 0);
  {
    auto guard = TerminalGuard::acquire(pty.slave, out.fds[1]);
    ASSERT_TRUE(guard.has_value());
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  ::sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
}  // namespace quorvan::term
