/*
 * Steps through UTF-8 one character at a time and builds white-space trimming on that stepping.
 * decodeRune reports malformed input as U+FFFD with length 1, so a caller that adds the length
 * each time passes over a bad byte and still reaches the end.
 */
#include "parse/utf8text.h"

namespace quorvan::parse {

Rune decodeRune(std::string_view s, std::size_t i) {
  constexpr Rune bad{U'\uFFFD', 1};
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) return {b, 1};
  std::size_t n;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07;
  } else {
    return bad;
  }
  if (i + n > s.size()) return bad;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return bad;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233,
    // U+00E9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if ((n == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return bad;
  return {cp, n};
}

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
  // These starting values mark "nothing found": with only white space, start stays at the size and
  // end at 0, giving an empty view.
  std::size_t start = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (!isSpaceRune(r.cp)) {
      if (start == s.size()) start = i;
      end = i + r.len;
    }
    i += r.len;
  }
  return start < end ? s.substr(start, end - start) : std::string_view();
}

}  // namespace quorvan::parse
