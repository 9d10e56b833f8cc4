#pragma once
// UTF-8 stepping and writing, and Unicode white space, one definition for the whole program. Malformed bytes
// are single characters of their own, never dropped or rewritten.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvan::inline core {

struct Rune {
  char32_t cp;      // U+FFFD for a malformed byte
  std::size_t len;  // bytes taken: 1 to 4, 1 for a malformed byte

  // A literal U+FFFD is three bytes long, so this is exactly a byte that is not UTF-8.
  constexpr bool malformed() const { return cp == U'\uFFFD' && len == 1; }
};

// The character starting at s[i] (i < s.size()). Inline: the layout runs it for every
// character of every frame.
inline Rune decodeRune(std::string_view s, std::size_t i) {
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
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if ((n == 3 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return bad;
  return {cp, n};
}

// Writes the UTF-8 form of cp at p (room for 4 bytes) and gives the end; a surrogate or a value
// past U+10FFFF is written as U+FFFD.
inline char* encodeRune(char32_t cp, char* p) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
    return p;
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | cp >> 6);
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | cp >> 12);
    *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | cp >> 18);
    *p++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  }
  *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  return p;
}

// Appends the UTF-8 form of cp, as encodeRune writes it.
inline void appendRune(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(encodeRune(cp, buf) - buf));
}

// White space as Unicode defines it: the ASCII spaces, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (not U+200B).
bool isSpaceRune(char32_t cp);

// s without white space at either end.
std::string_view trimSpace(std::string_view s);

// True when s holds nothing but white space.
inline bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

}  // namespace quorvan::inline core
