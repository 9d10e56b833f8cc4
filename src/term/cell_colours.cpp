// Foreground and background of a picture's cell in one SGR sequence.
#include "term/cell_colours.h"

#include <charconv>

#include "term/sequence.h"

namespace quorvan::term {

namespace {

// Writes a cell's foreground and background as one escape sequence appended to the caller's
// string. Both colours go through the same code, told apart only by the base of their SGR numbers.
void appendNumber(std::string& out, std::uint32_t n) {
  // The largest 32-bit value has ten digits, so the conversion always fits and ec needs no check.
  char buf[12];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// base is 30 (foreground) or 40 (background).
void appendColour(std::string& out, int base, CellColour c) {
  switch (c.kind) {
    case CellColour::Kind::terminal: appendNumber(out, static_cast<std::uint32_t>(base + 9)); return;
    case CellColour::Kind::indexed:
      appendNumber(out, static_cast<std::uint32_t>(base + 8));
      out.append(";5;");
      appendNumber(out, c.value & 0xFF);
      return;
    case CellColour::Kind::direct:
      appendNumber(out, static_cast<std::uint32_t>(base + 8));
      out.append(";2;");
      // The shift binds tighter than the mask: 0xFF8000 as a foreground becomes 38;2;255;128;0.
      appendNumber(out, c.value >> 16 & 0xFF);
      out.push_back(';');
      appendNumber(out, c.value >> 8 & 0xFF);
      out.push_back(';');
      appendNumber(out, c.value & 0xFF);
      return;
  }
}

}  // namespace

void appendCellColours(std::string& out, CellColour fg, CellColour bg) {
  out.append(kCSI);
  appendColour(out, 30, fg);
  out.push_back(';');
  appendColour(out, 40, bg);
  out.push_back('m');
}

}  // namespace quorvan::term
