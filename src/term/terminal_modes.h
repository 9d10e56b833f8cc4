#pragma once
// The terminal's modes: whether a descriptor is a terminal, raw mode and its restoration, the
// window size, and the guard that takes the terminal over (raw mode, alternate screen, signal
// handlers) and gives it back on every way out.
#include <termios.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "term/input_modes.h"
#include "term/screen_control.h"
#include "term/style.h"

namespace quorvan::term {

// Alternate screen and hidden cursor; and their reverse (cursor shown, attributes reset, normal
// screen).
inline constexpr auto kEnterScreen = kAlternateScreen + kHideCursor;
inline constexpr auto kLeaveScreen = kShowCursor + kReset + kNormalScreen;
// What the guard writes when it takes the terminal over: the screen, then mouse reports on
// (clicks and the wheel; with Shift held, terminals keep their own selection). And what it
// writes to give the terminal back: mouse reports off, then the screen as it was. A signal
// that ends the program and a lend to an outside program write the same.
inline constexpr auto kTakeOver = kEnterScreen + kMouseOn;
inline constexpr auto kGiveBack = kMouseOff + kLeaveScreen;

bool isTerminal(int fd);
Result<termios> makeRaw(int fd);
void restore(int fd, const std::optional<termios>& saved);
// Columns and rows as the terminal reports them; 80x24 when the size cannot be read or is
// reported as nothing (0).
std::pair<int, int> termSize(int fd);

// Takes over the terminal (raw mode, signal handlers, kTakeOver) and gives it back on every
// way out of its scope, exceptions included: kGiveBack, then the saved attributes;
// a signal that ends the program gives it back too (term/signals.h).
class TerminalGuard {
 public:
  static Result<TerminalGuard> acquire(int inFd, int outFd);
  TerminalGuard(TerminalGuard&& o) noexcept;
  TerminalGuard& operator=(TerminalGuard&&) = delete;
  TerminalGuard(const TerminalGuard&) = delete;
  ~TerminalGuard();

  // Lends the terminal to an outside program that needs it (a browser that runs in the
  // terminal, an editor): `away` runs on the terminal as it was before the takeover (normal
  // screen, cursor shown, no mouse reports, the saved modes), and the takeover is made again
  // when it returns or throws (raw mode as it was, alternate screen, cursor hidden, mouse reports). The signal handlers stay: a signal
  // that ends the program meanwhile still gives the terminal back.
  void lend(const std::function<void()>& away);

 private:
  TerminalGuard(int inFd, int outFd, termios saved) : inFd_(inFd), outFd_(outFd), saved_(saved) {}
  int inFd_ = -1;
  int outFd_ = -1;
  std::optional<termios> saved_;
};

}  // namespace quorvan::term
