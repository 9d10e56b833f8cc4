/*
 * Decides which code points count as white space and trims them from both ends of UTF-8 text; text
 * with nothing left counts as blank. The trimmed result is a view into the caller's buffer, so it
 * must not outlive it.
 */
#include "app/text_space.h"

#include "app/layout.h"

namespace quorvan::app {

bool isSpaceRune(char32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const Rune r = decodeRune(s, start);
    if (!isSpaceRune(r.cp)) break;
    start += r.len;
  }
  // Walk forward and remember where the last non-space rune ended: UTF-8 is not read backwards.
  std::size_t end = start;
  // For "a b " end moves to 1, then 3, so the inner space stays.
  for (std::size_t i = start; i < s.size();) {
    const Rune r = decodeRune(s, i);
    i += r.len;
    if (!isSpaceRune(r.cp)) end = i;
  }
  return s.substr(start, end - start);
}

bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

}  // namespace quorvan::app
