#pragma once
// Signals while the terminal is taken over: a signal that ends the program (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, and the crashes SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) first gives the
// terminal back (the leave sequence, the saved attributes), then takes its default effect, so
// the exit status still tells the signal; a change of the window size (SIGWINCH) is noted on a
// self-pipe that the input wait watches beside standard input. TerminalGuard installs the
// handlers with raw mode and removes them after restoring the terminal.
#include <termios.h>

namespace quorvan::term {

// The handlers write to outFd and restore inFd to saved. A signal that the process ignored
// before (SIGHUP under nohup) stays ignored. Installing twice keeps the first installation.
void installSignalHandlers(int inFd, int outFd, const termios& saved);
// The previous dispositions come back; the self-pipe is closed.
void removeSignalHandlers();

// The read end of the resize self-pipe while the handlers are installed, otherwise -1.
int resizeNoticeFd();
// Empties the self-pipe; true when the window size changed since the last call.
bool takeResizeNotice();

}  // namespace quorvan::term
