// The seam's own helpers: cursor placement and visibility, and rows written at a position, each
// as one write through the seam.
#include "term/terminal.h"

#include "term/term.h"

namespace quorvan::term {

const std::string_view kShowCursor = "\x1b[?25h";
const std::string_view kHideCursor = "\x1b[?25l";

void Terminal::printAt(int row, std::string_view text) const {
  std::string out = cursorTo(row, 1);
  out.append(text);
  write(out);
}

void Terminal::moveCursor(int row, int col) const { write(cursorTo(row, col)); }

void Terminal::showCursor() const { write(kShowCursor); }

void Terminal::hideCursor() const { write(kHideCursor); }

}  // namespace quorvan::term
