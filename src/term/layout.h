#pragma once
// Cell-width text layout: widths, clipping, padding and wrapping measured in terminal cells.
// A rendered line may carry SGR colours and OSC 8 hyperlinks but never a line feed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8text.h"

namespace quorvan::term {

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

// Appends the UTF-8 form of one code point.
void appendRune(std::string& out, char32_t cp);

}  // namespace quorvan::term
