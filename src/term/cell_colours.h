#pragma once
// Colours given at run time, for pictures drawn in character cells: each cell's foreground and
// background in one select-graphic-rendition sequence. The compile-time styles the views use
// are in style.h.
#include <cstdint>
#include <string>

namespace quorvan::term {

struct CellColour {
  enum class Kind : std::uint8_t {
    terminal,  // the terminal's own (SGR 39 / 49)
    indexed,   // one of the 256-colour set (38;5;n / 48;5;n)
    direct,    // 24-bit, value 0xRRGGBB (38;2;r;g;b / 48;2;r;g;b)
  };
  Kind kind = Kind::terminal;
  std::uint32_t value = 0;
  bool operator==(const CellColour&) const = default;
};

// Appends ESC "[" fg ";" bg "m": both colours in one sequence. An indexed value is taken
// modulo 256, a direct one's bits past 24 are ignored.
void appendCellColours(std::string& out, CellColour fg, CellColour bg);

}  // namespace quorvan::term
