#include "term/terminal_modes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.h"
#include "term/terminal_seam.h"

namespace quorvan::term {
namespace {

using testing::Pty;

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      r = fds[0];
      w = fds[1];
    }
  }
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
  std::string drain() const {
    std::string out;
    char buf[256];
    int flags = ::fcntl(r, F_GETFL);
    ::fcntl(r, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = ::read(r, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::fcntl(r, F_SETFL, flags);
    return out;
  }
};

termios attrs(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return t;
}

bool sameAttrs(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void expectRaw(const termios& t) {
  EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(TerminalTest, RecognisesTerminals) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Pipe p;
  EXPECT_TRUE(isTerminal(pty.slave));
  EXPECT_FALSE(isTerminal(p.r));
  EXPECT_FALSE(isTerminal(-1));
}

TEST(TerminalTest, MakeRawSetsRawModeAndRestoreGivesTheOldModeBack) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  const termios before = attrs(pty.slave);
  ASSERT_NE(before.c_lflag & ICANON, 0u);  // a fresh pty starts in canonical mode

  auto saved = makeRaw(pty.slave);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_TRUE(sameAttrs(*saved, before));
  expectRaw(attrs(pty.slave));

  restore(pty.slave, std::nullopt);  // no saved state: nothing happens
  expectRaw(attrs(pty.slave));

  restore(pty.slave, *saved);
  EXPECT_TRUE(sameAttrs(attrs(pty.slave), before));
}

TEST(TerminalTest, MakeRawFailsOnANonTerminal) {
  Pipe p;
  EXPECT_FALSE(makeRaw(p.r).has_value());
}

// The size as the terminal reports it, small windows included (the front end lays out at least
// 40x10 and shows a notice below that); 80x24 when it is not known.
TEST(TerminalTest, TermSizeIsTheWindowsWithAFallback) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  struct Case {
    unsigned short cols, rows;
    int wantCols, wantRows;
  };
  const Case cases[] = {{30, 5, 30, 5}, {120, 40, 120, 40}, {1, 1, 1, 1}, {0, 0, 80, 24}, {200, 0, 80, 24}};
  for (const Case& c : cases) {
    winsize ws{};
    ws.ws_col = c.cols;
    ws.ws_row = c.rows;
    ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(termSize(pty.slave), std::make_pair(c.wantCols, c.wantRows)) << c.cols << "x" << c.rows;
  }
  Pipe p;
  EXPECT_EQ(termSize(p.r), std::make_pair(80, 24));
}

TEST(TerminalTest, ItoaAndCursorTo) {
  EXPECT_EQ(itoa(0), "0");
  EXPECT_EQ(itoa(7), "7");
  EXPECT_EQ(itoa(120), "120");
  EXPECT_EQ(itoa(99999999), "99999999");
  EXPECT_EQ(cursorTo(12, 1), "\x1b[12;1H");
  EXPECT_EQ(cursorTo(0, 5), "\x1b[0;5H");
  EXPECT_EQ(cursorTo(1, 80), "\x1b[1;80H");
}

// The seam's helpers on the real terminal: each is one piece of output on descriptor 1.
TEST(TerminalTest, SeamHelpersWriteToStandardOutput) {
  Pipe p;
  ASSERT_GE(p.w, 0);
  std::fflush(stdout);
  int saved = ::dup(1);
  ::dup2(p.w, 1);
  const Terminal t = realTerminal();
  t.printAt(3, "标题 \x1b[1mx\x1b[0m");
  const std::string printed = p.drain();
  t.moveCursor(21, 7);
  const std::string moved = p.drain();
  t.showCursor();
  t.hideCursor();
  const std::string shown = p.drain();
  ::dup2(saved, 1);
  ::close(saved);
  EXPECT_EQ(printed, "\x1b[3;1H标题 \x1b[1mx\x1b[0m");
  EXPECT_EQ(moved, "\x1b[21;7H");
  EXPECT_EQ(shown, "\x1b[?25h\x1b[?25l");
}

TEST(TerminalTest, SeamHelpersGoThroughWrite) {
  std::vector<std::string> writes;
  Terminal t;
  t.write = [&](std::string_view s) { writes.emplace_back(s); };
  t.printAt(24, "row");
  t.moveCursor(1, 80);
  t.showCursor();
  t.hideCursor();
  EXPECT_EQ(writes, (std::vector<std::string>{"\x1b[24;1Hrow", "\x1b[1;80H", "\x1b[?25h", "\x1b[?25l"}));
}

// What the guard writes on taking the terminal (mouse reports on) and on leaving it (off).
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kLeave = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[0m\x1b[?1049l";

// A terminal with the mode it had before any guard, and a pipe for what the guard writes.
class TerminalGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    before = attrs(pty.slave);
  }
  // The guard has left: the screen and the mode are as they were.
  void expectLeft() {
    EXPECT_EQ(out.drain(), kLeave);
    EXPECT_TRUE(sameAttrs(attrs(pty.slave), before));
  }

  Pty pty;
  Pipe out;
  termios before{};
};

TEST_F(TerminalGuardTest, EntersAndLeavesTheScreenAndRestoresTheMode) {
  {
    auto guard = TerminalGuard::acquire(pty.slave, out.w);
    ASSERT_TRUE(guard.has_value()) << guard.error().message;
    expectRaw(attrs(pty.slave));
    EXPECT_EQ(out.drain(), kEnter);
  }
  expectLeft();
}

TEST_F(TerminalGuardTest, LeavesOnceWhenAnExceptionUnwindsAMovedGuard) {
  try {
    auto guard = TerminalGuard::acquire(pty.slave, out.w);
    ASSERT_TRUE(guard.has_value());
    TerminalGuard moved = std::move(*guard);
    out.drain();
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  expectLeft();
}

// While the terminal is lent, the program that borrows it finds the normal screen and the
// modes from before the takeover; afterwards raw mode and the alternate screen are back, also
// when the borrower throws, and the guard still leaves once at the end.
TEST_F(TerminalGuardTest, LendsTheTerminalAndTakesItBack) {
  {
    auto guard = TerminalGuard::acquire(pty.slave, out.w);
    ASSERT_TRUE(guard.has_value()) << guard.error().message;
    const termios raw = attrs(pty.slave);
    out.drain();
    for (const bool throws : {false, true}) {
      termios during{};
      std::string leftWith;
      try {
        guard->lend([&] {
          during = attrs(pty.slave);
          leftWith = out.drain();
          if (throws) throw std::runtime_error("borrower failed");
        });
      } catch (const std::runtime_error&) {
        EXPECT_TRUE(throws);
      }
      EXPECT_TRUE(sameAttrs(during, before)) << throws;
      EXPECT_EQ(leftWith, kLeave) << throws;
      EXPECT_TRUE(sameAttrs(attrs(pty.slave), raw)) << throws;
      EXPECT_EQ(out.drain(), kEnter) << throws;
    }
  }
  expectLeft();
}

TEST_F(TerminalGuardTest, WritesNothingWhenRawModeFails) {
  Pipe in;
  auto guard = TerminalGuard::acquire(in.r, out.w);
  EXPECT_FALSE(guard.has_value());
  EXPECT_EQ(out.drain(), "");
}

}  // namespace
}  // namespace quorvan::term
