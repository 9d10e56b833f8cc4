#pragma once
// The seam through which the front end reaches the terminal: the real one writes to standard
// output and reads bursts from standard input; tests put fakes here. Everything the front end
// sends to the terminal (frames, rows of a picker or an editor, cursor moves, showing and
// hiding the cursor) goes through write.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "term/screen_control.h"

namespace quorvan::term {

// What one read gives: a burst of input bytes, or the news that the window changed size since
// the last read (resized is true and bytes is empty; keys typed meanwhile wait for the next
// read), or that the terminal was woken (woken is true and bytes is empty: work done in the
// background is ready, see wake below). Whoever reads redraws at the new size on a resize: the
// run loop, a picker, the editor.
struct Input {
  std::string bytes;
  bool resized = false;
  bool woken = false;
};

std::string itoa(int n);

struct Terminal {
  std::function<void(std::string_view)> write;
  // Blocks for the next burst of at most max bytes (256 in the run loop and the pickers, 64 in
  // the editor), or a resize notice. End of input is the error "EOF". The input decoder
  // (term/input_decoder.h) is what reads it.
  std::function<Result<Input>(std::size_t max)> readBurst;
  // True when readBurst has something (input, a resize notice, the end of input) within the
  // time: the decoder asks while it holds back a key that a read cut off. Not set: nothing
  // more ever comes in time.
  std::function<bool(std::chrono::nanoseconds)> inputWithin;
  std::function<std::pair<int, int>()> size;  // columns, rows
  // Runs `away` with the terminal lent to an outside program that needs it (TerminalGuard::lend
  // on the real terminal: normal screen and the modes from before the takeover) and takes it
  // over again afterwards; the caller draws a whole frame then. Not set: the terminal is not
  // taken over, and away simply runs.
  std::function<void(const std::function<void()>& away)> lend;
  // Wakes the reader: the read that waits now, or else the next one, gives a wake notice
  // (once, however often it was called before that read). Safe to call from any thread, and
  // while no one reads. Not set: nothing can wake the reader, and nothing tries.
  std::function<void()> wake;

  // Each of these is one write: the cursor position of row (column 1) and the text; a cursor
  // move (1-based row and column); the cursor shown or hidden.
  void printAt(int row, std::string_view text) const;
  void moveCursor(int row, int col) const;
  void showCursor() const;
  void hideCursor() const;
};

// The process's own terminal: descriptor 1 for output, bursts from 0, resize notices from the
// handler of SIGWINCH that TerminalGuard installs (see term/signals.h), wake notices from a
// descriptor of its own (term/wake_notice.h).
Terminal realTerminal();
// Only the input half, on a descriptor: bursts read from fd and waits on it, without resize
// notices (those stay for whoever reads the real terminal).
Terminal inputOn(int fd);

}  // namespace quorvan::term
