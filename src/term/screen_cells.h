#pragma once
// A row of the screen as the terminal holds it: one cell per column, each with what it shows,
// the style it is drawn in and the hyperlink it belongs to. A drawn row (text with SGR styles,
// OSC 8 hyperlinks and an erase to the end of the row) is read into cells the way a terminal
// would draw it from its first column, so that two frames can be compared cell by cell.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::term {

struct Cell {
  // The character (with the marks that combine with it); empty for the right half of a wide
  // character, whose style and link are those of its left half.
  std::string glyph = " ";
  std::uint8_t width = 1;  // 1 or 2 cells; 0 for the right half of a wide character
  // The SGR sequences in force, as written since the last reset (empty: the default style).
  std::string style;
  std::string link;  // hyperlink target, empty for none

  bool operator==(const Cell&) const = default;
  bool blank() const { return glyph == " " && style.empty() && link.empty(); }
};

using CellRow = std::vector<Cell>;

// The cells of a drawn row, exactly width of them: what the row leaves undrawn is blank.
// Sequences other than styles, hyperlinks and the erase to the end of the row draw nothing.
CellRow rowCells(std::string_view row, int width);

}  // namespace quorvan::term
