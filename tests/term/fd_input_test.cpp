// Waiting for a descriptor and reading it (the keys are made by the input decoder).
#include "term/fd_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/pty.h"
#include "term/terminal_modes.h"

namespace quorvan::term {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(FdInput, ReadsWhatCameInReadsOfTheSizeAsked) {
  testing::Pty pty;
  ASSERT_TRUE(pty.ok());
  // A terminal in its default line mode would hold these bytes back until a newline, and none is
  // typed here.
  ASSERT_TRUE(makeRaw(pty.slave).has_value());
  ASSERT_TRUE(pty.type("\x1b[Bjj" + std::string(100, 'x')));
  // All 105 bytes (5 of keys, 100 of x) must be waiting first, or the read of 64 could come up
  // short: 64 - 5 leaves 59 x in it and 41 for the next.
  ASSERT_TRUE(pty.waitPending(105));
  auto in = readInput(pty.slave, 64);
  ASSERT_TRUE(in.has_value());
  EXPECT_FALSE(in->resized);
  EXPECT_EQ(in->bytes, "\x1b[Bjj" + std::string(59, 'x'));
  EXPECT_EQ(readSome(pty.slave, 256).value(), std::string(41, 'x'));
  pty.closeMaster();
  EXPECT_FALSE(readInput(pty.slave, 256).has_value());  // a hang-up is an error
}

TEST(FdInput, EndOfInputIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "q\x1b", 2), 2);
  ::close(fds[1]);
  EXPECT_EQ(readSome(fds[0], 256).value(), "q\x1b");
  // With the write end closed and both bytes taken, this read meets the end at once; an open
  // writer would leave it blocking.
  auto end = readSome(fds[0], 256);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().message, "EOF");
  ::close(fds[0]);
}

TEST(FdInput, ReadinessWithinTheTimeOut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(fdReady(fds[0], 0ns));
  EXPECT_FALSE(inputReady(fds[0], 0ns));
  const auto start = Clock::now();
  EXPECT_FALSE(fdReady(fds[0], 10ms));
  // One millisecond of slack under the 10 asked.
  EXPECT_GE(Clock::now() - start, 9ms);  // the wait is not cut short
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  // Asking does not consume the byte, so the same one answers all three checks.
  EXPECT_TRUE(fdReady(fds[0], 0ns));
  EXPECT_TRUE(fdReady(fds[0], 1ns));
  EXPECT_TRUE(inputReady(fds[0], 0ns));
  EXPECT_FALSE(fdReady(-1, 1ms));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace quorvan::term
