#pragma once
// Terminal control: raw mode and its restoration, window size, input bursts, cursor sequences.
#include <termios.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "term/terminal.h"

namespace quorvan::term {

// Alternate screen and hidden cursor; and their reverse (cursor shown, attributes reset, normal
// screen). Mouse reporting is never switched on: wheel reports arrive only if the terminal sends them.
extern const std::string_view kEnterScreen;
extern const std::string_view kLeaveScreen;

bool isTerminal(int fd);
Result<termios> makeRaw(int fd);
void restore(int fd, const std::optional<termios>& saved);
// Columns and rows, at least 40x10; 80x24 when the size cannot be read.
std::pair<int, int> termSize(int fd);
// True when fd becomes readable within the time-out (rounded up to whole microseconds); false on
// a time-out and on any error of the wait. stdinReady waits on descriptor 0.
bool fdReady(int fd, std::chrono::nanoseconds timeout);
bool stdinReady(std::chrono::nanoseconds timeout);
// One burst of input: whole escape sequences, continuation bytes that arrive within 20 ms of the
// previous wait (waited for on fd itself). End of input is the error "EOF".
Result<std::size_t> readInputBurst(int fd, std::span<char> buf);
// True while the burst so far is a key that more bytes would finish: a lone ESC, ESC "O", or a
// control sequence without its final byte (see nextKey in term/keys.h).
bool escapeSequenceIncomplete(std::string_view seq);
std::string itoa(int n);
std::string cursorTo(int row, int col);

// Waits for input on fd or a resize notice (term/signals.h), whichever comes first: a burst
// of at most max bytes read with readInputBurst, or the notice (resized, no bytes).
Result<Input> readInput(int fd, std::size_t max);

// Takes over the terminal (raw mode, signal handlers, enter sequence) and gives it back on
// every way out of its scope, exceptions included: leave sequence, then the saved attributes;
// a signal that ends the program gives it back too (term/signals.h).
class TerminalGuard {
 public:
  static Result<TerminalGuard> acquire(int inFd, int outFd);
  TerminalGuard(TerminalGuard&& o) noexcept;
  TerminalGuard& operator=(TerminalGuard&&) = delete;
  TerminalGuard(const TerminalGuard&) = delete;
  ~TerminalGuard();

 private:
  TerminalGuard(int inFd, int outFd, termios saved) : inFd_(inFd), outFd_(outFd), saved_(saved) {}
  int inFd_ = -1;
  int outFd_ = -1;
  std::optional<termios> saved_;
};

}  // namespace quorvan::term
