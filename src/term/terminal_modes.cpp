// Terminal modes, window size and the guard that hands the terminal back.
#include "term/terminal_modes.h"

#include "term/signals.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvan::term {

namespace {

// Finishes short writes; errors are dropped because there is nowhere left to report them.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

bool isTerminal(int fd) {
  termios t;
  return ::tcgetattr(fd, &t) == 0;
}

Result<termios> makeRaw(int fd) {
  termios saved;
  if (::tcgetattr(fd, &saved) != 0) return fail(std::strerror(errno));
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return fail(std::strerror(errno));
  return saved;
}

void restore(int fd, const std::optional<termios>& saved) {
  if (saved) ::tcsetattr(fd, TCSANOW, &*saved);
}

std::pair<int, int> termSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {80, 24};
  return {ws.ws_col, ws.ws_row};
}

Result<TerminalGuard> TerminalGuard::acquire(int inFd, int outFd) {
  auto saved = makeRaw(inFd);
  if (!saved) return std::unexpected(saved.error());
  installSignalHandlers(inFd, outFd, *saved);
  writeAll(outFd, kTakeOver);
  return TerminalGuard(inFd, outFd, *saved);
}

TerminalGuard::TerminalGuard(TerminalGuard&& o) noexcept
    : inFd_(o.inFd_), outFd_(o.outFd_), saved_(std::exchange(o.saved_, std::nullopt)) {}

void TerminalGuard::lend(const std::function<void()>& away) {
  if (!saved_) {
    away();
    return;
  }
  // The modes in force now (raw, as makeRaw set them) are what the takeover comes back to.
  termios current{};
  const bool known = ::tcgetattr(inFd_, &current) == 0;
  writeAll(outFd_, kGiveBack);
  restore(inFd_, saved_);
  struct Retake {
    const TerminalGuard& g;
    const termios& modes;
    bool known;
    ~Retake() {
      if (known) {
        ::tcsetattr(g.inFd_, TCSANOW, &modes);
      } else {
        (void)makeRaw(g.inFd_);
      }
      writeAll(g.outFd_, kTakeOver);
    }
  } retake{*this, current, known};
  away();
}

TerminalGuard::~TerminalGuard() {
  if (!saved_) return;
  writeAll(outFd_, kGiveBack);
  restore(inFd_, saved_);
  // Only now: a signal up to here still finds the terminal given back (a second time).
  removeSignalHandlers();
}

}  // namespace quorvan::term
