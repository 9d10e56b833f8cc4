#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "support/pty.h"
#include "term/fd_input.h"

namespace quorvan::term {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EscapeSequenceIncompleteTest, WaitsOnlyForUnfinishedControlSequences) {
  struct Case {
    std::string seq;
    bool incomplete;
  };
  const Case cases[] = {
      {"\x1b", true},        {"\x1b[", true},        {"\x1b[5", true},     {"\x1b[<64;10", true},
      {"\x1bO", true},       {"\x1b[[", true},       {"\x1b[1;5", true},  {"\x1b\x1b[", true},
      {"", false},           {"a", false},           {"a\x1b", false},     {"\x1bOP", false},
      {"\x1bx", false},      {"\x1b[A", false},      {"\x1b[5~", false},   {"\x1b[<64;10;5M", false},
      {"\x1b[<65;1;1m", false}, {"\x1b[[C", false},  {"\x1b[1;5C", false}, {"\x1b\x1b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeSequenceIncomplete(c.seq), c.incomplete) << c.seq.substr(1);
}

// Input read from the slave side of a pty in raw mode, with keys typed on the master side.
class InputBurstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    auto saved = makeRaw(pty.slave);
    ASSERT_TRUE(saved.has_value());
  }
  std::string burst(std::span<char> buf) {
    auto n = readInputBurst(pty.slave, buf);
    EXPECT_TRUE(n.has_value()) << n.error().message;
    return n ? std::string(buf.data(), *n) : std::string();
  }
  testing::Pty pty;
  std::array<char, 256> buf{};
};

TEST_F(InputBurstTest, LoneEscapeComesBackAfterTheWait) {
  ASSERT_TRUE(pty.type("\x1b"));
  auto start = Clock::now();
  EXPECT_EQ(burst(buf), "\x1b");
  EXPECT_GE(Clock::now() - start, 19ms);
}

TEST_F(InputBurstTest, UnfinishedControlSequenceComesBackAsItIs) {
  ASSERT_TRUE(pty.type("\x1b["));
  ASSERT_TRUE(pty.waitPending(2));
  EXPECT_EQ(burst(buf), "\x1b[");
}

TEST_F(InputBurstTest, ArrowKeyInTwoPartsIsOneBurst) {
  std::thread typist([&] {
    pty.type("\x1b");
    std::this_thread::sleep_for(5ms);
    pty.type("[A");
  });
  std::string got = burst(buf);
  typist.join();
  EXPECT_EQ(got, "\x1b[A");
}

TEST_F(InputBurstTest, MouseReportInThreePartsIsOneBurst) {
  std::thread typist([&] {
    pty.type("\x1b[<6");
    std::this_thread::sleep_for(5ms);
    pty.type("4;10;");
    std::this_thread::sleep_for(5ms);
    pty.type("5M");
  });
  std::string got = burst(buf);
  typist.join();
  EXPECT_EQ(got, "\x1b[<64;10;5M");
}

TEST_F(InputBurstTest, WaitingKeysAndOtherEscapesComeBackWithoutWaiting) {
  const std::string cases[] = {"abc中文", "\x1bOA", "\x1b[5~", "\x1bx"};
  for (const std::string& typed : cases) {
    ASSERT_TRUE(pty.type(typed));
    ASSERT_TRUE(pty.waitPending(static_cast<int>(typed.size())));
    auto start = Clock::now();
    EXPECT_EQ(burst(buf), typed);
    EXPECT_LT(Clock::now() - start, 15ms) << typed.substr(1);
  }
}

TEST_F(InputBurstTest, KeysAfterASequenceInTheSameReadStayInTheBurst) {
  ASSERT_TRUE(pty.type("\x1b[Bjj"));
  ASSERT_TRUE(pty.waitPending(5));
  EXPECT_EQ(burst(buf), "\x1b[Bjj");
}

TEST_F(InputBurstTest, LongPasteIsSplitAcrossBursts) {
  std::string paste;
  for (int i = 0; i < 600; ++i) paste += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(pty.type(paste));
  ASSERT_TRUE(pty.waitPending(600));
  std::string got;
  std::size_t bursts = 0;
  while (got.size() < paste.size()) {
    std::string b = burst(buf);
    ASSERT_FALSE(b.empty());
    EXPECT_LE(b.size(), buf.size());
    got += b;
    ++bursts;
  }
  EXPECT_EQ(got, paste);
  EXPECT_GE(bursts, 3u);
}

TEST_F(InputBurstTest, SequenceLongerThanTheBufferStopsAtItsEnd) {
  ASSERT_TRUE(pty.type("\x1b[A"));
  ASSERT_TRUE(pty.waitPending(3));
  std::array<char, 2> small{};
  EXPECT_EQ(burst(small), "\x1b[");
  EXPECT_EQ(burst(small), "A");
}

TEST_F(InputBurstTest, HangUpIsAnError) {
  pty.closeMaster();
  EXPECT_FALSE(readInputBurst(pty.slave, buf).has_value());
}

TEST(InputEndTest, EndOfInputIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "q", 1), 1);
  ::close(fds[1]);
  std::array<char, 256> buf{};
  auto first = readInputBurst(fds[0], buf);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, 1u);
  auto end = readInputBurst(fds[0], buf);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().message, "EOF");
  ::close(fds[0]);
}

TEST(InputEndTest, EscapeBeforeTheEndIsStillAKey) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "\x1b", 1), 1);
  ::close(fds[1]);
  std::array<char, 256> buf{};
  auto first = readInputBurst(fds[0], buf);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string(buf.data(), *first), "\x1b");
  EXPECT_FALSE(readInputBurst(fds[0], buf).has_value());
  ::close(fds[0]);
}

TEST(FdReadyTest, AnswersReadinessWithinTheTimeOut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(fdReady(fds[0], 0ns));
  auto start = Clock::now();
  EXPECT_FALSE(fdReady(fds[0], 10ms));
  EXPECT_GE(Clock::now() - start, 9ms);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(fdReady(fds[0], 0ns));
  EXPECT_TRUE(fdReady(fds[0], 1ns));
  EXPECT_FALSE(fdReady(-1, 1ms));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace quorvan::term
