#include "core/utf8text.h"

namespace quorvan::inline core {

bool isSpaceRune(char32_t cp) {
  switch (cp) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case U'\u0085': case U'\u00A0': case U'\u1680': case U'\u2028': case U'\u2029':
    case U'\u202F': case U'\u205F': case U'\u3000':
      return true;
    default:
      return cp >= U'\u2000' && cp <= U'\u200A';
  }
}

std::string_view trimSpace(std::string_view s) {
  // From the front, character by character; then from the back, so that a long text is not
  // decoded whole to find its last character. A white-space character at the end is a valid
  // sequence ending there, whose first byte is found by stepping back over continuation bytes.
  std::size_t start = 0;
  while (start < s.size()) {
    const Rune r = decodeRune(s, start);
    if (!isSpaceRune(r.cp)) break;
    start += r.len;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t b = end - 1;
    while (b > start && end - b < 4 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    const Rune r = decodeRune(s, b);
    if (b + r.len != end || !isSpaceRune(r.cp)) break;
    end = b;
  }
  return s.substr(start, end - start);
}

}  // namespace quorvan::inline core
