#pragma once
// Cell-width text layout: widths, clipping, padding and wrapping measured in terminal cells.
// A rendered line may carry SGR colours and OSC 8 hyperlinks but never a line feed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8text.h"

namespace quorvan::term {

// A cell count kept as a 64-bit number (the front end's sizes) as the functions below take it:
// clamped to -1 .. 2^20.
inline int cells(std::int64_t n) { return static_cast<int>(n < -1 ? -1 : n > (1 << 20) ? (1 << 20) : n); }

int runeWidth(char32_t r);
// Index just after the escape sequence that begins at i (s[i] is ESC).
std::size_t skipANSI(std::string_view s, std::size_t i);
int cellWidth(std::string_view s);
std::string clipRunes(std::string_view s, int width);
bool osc8State(std::string_view seq, bool openBefore);
std::string padRunes(std::string_view s, int width);
std::string spaces(int n);
std::vector<std::string> wrapCells(std::string_view s, int width);
std::vector<std::string_view> splitLines(std::string_view s);
std::string stripANSI(std::string_view s);

}  // namespace quorvan::term
