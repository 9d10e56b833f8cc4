// Signal handlers of the taken-over terminal. The handlers make only async-signal-safe calls
// (write, tcsetattr, raise) and read state that was complete before they were installed.
#include "term/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "term/input_modes.h"
#include "term/screen_control.h"
#include "term/terminal_modes.h"

namespace quorvan::term {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kEndingCount = std::size(kEndingSignals);

// The string terminator first ends an escape sequence or hyperlink that the signal may have cut
// in the middle of a frame, and the end of synchronized output and of a scroll region that such
// a frame may have begun; then bracketed paste off (the editor may be open); then what the guard
// writes to give the terminal back (mouse reports off, cursor shown, attributes reset, normal
// screen).
constexpr auto kLeaveFromSignal = kST + kSyncEnd + kResetScrollRegion + kBracketedPasteOff + kGiveBack;

struct Installed {
  bool active = false;
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  int pipeRead = -1;
  int pipeWrite = -1;
  struct sigaction previous[kEndingCount]{};
  bool replaced[kEndingCount]{};
  struct sigaction previousWinch{};
};

Installed state;

extern "C" void onEndingSignal(int sig) {
  const int savedErrno = errno;
  ssize_t ignored = ::write(state.outFd, kLeaveFromSignal.bytes, kLeaveFromSignal.size());
  (void)ignored;
  ::tcsetattr(state.inFd, TCSANOW, &state.saved);
  errno = savedErrno;
  // SA_RESETHAND has put the default action back. The signal is blocked while this handler
  // runs, so it is delivered, with its default effect, as soon as the handler returns (for a
  // crash the faulting instruction would raise it again anyway).
  ::raise(sig);
}

extern "C" void onWindowChange(int) {
  const int savedErrno = errno;
  const char note = 1;
  // The pipe is non-blocking: when it is full, a notice is already waiting.
  ssize_t ignored = ::write(state.pipeWrite, &note, 1);
  (void)ignored;
  errno = savedErrno;
}

}  // namespace

void installSignalHandlers(int inFd, int outFd, const termios& saved) {
  if (state.active) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
  state.inFd = inFd;
  state.outFd = outFd;
  state.saved = saved;
  state.pipeRead = fds[0];
  state.pipeWrite = fds[1];
  state.active = true;

  struct sigaction ending {};
  ending.sa_handler = onEndingSignal;
  sigfillset(&ending.sa_mask);  // one handler at a time: the terminal is given back once
  ending.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    struct sigaction& old = state.previous[i];
    state.replaced[i] = false;
    if (::sigaction(kEndingSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    state.replaced[i] = ::sigaction(kEndingSignals[i], &ending, nullptr) == 0;
  }

  if (state.pipeWrite >= 0) {
    struct sigaction winch {};
    winch.sa_handler = onWindowChange;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, &state.previousWinch);
  }
}

void removeSignalHandlers() {
  if (!state.active) return;
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (state.replaced[i]) ::sigaction(kEndingSignals[i], &state.previous[i], nullptr);
    state.replaced[i] = false;
  }
  if (state.pipeWrite >= 0) {
    ::sigaction(SIGWINCH, &state.previousWinch, nullptr);
    ::close(state.pipeWrite);
    ::close(state.pipeRead);
  }
  state.pipeRead = state.pipeWrite = -1;
  state.active = false;
}

int resizeNoticeFd() { return state.pipeRead; }

bool takeResizeNotice() {
  if (state.pipeRead < 0) return false;
  bool noted = false;
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(state.pipeRead, buf, sizeof buf);
    if (n > 0) {
      noted = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return noted;
  }
}

}  // namespace quorvan::term
