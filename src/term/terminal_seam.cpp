// The seam's own helpers: cursor placement and visibility, and rows written at a position, each
// as one write through the seam.
#include "term/terminal_seam.h"

#include <charconv>

namespace quorvan::term {

std::string itoa(int n) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, end);
}

void Terminal::printAt(int row, std::string_view text) const {
  std::string out = cursorTo(row, 1);
  out.append(text);
  write(out);
}

void Terminal::moveCursor(int row, int col) const { write(cursorTo(row, col)); }

void Terminal::showCursor() const { write(kShowCursor); }

void Terminal::hideCursor() const { write(kHideCursor); }

}  // namespace quorvan::term
