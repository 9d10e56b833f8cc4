#pragma once
// UTF-8 stepping and Unicode white space, as the page readers need them. Malformed bytes
// are single characters of their own, never dropped or rewritten.
#include <cstddef>
#include <string_view>

namespace quorvan::parse {

struct Rune {
  char32_t cp;      // U+FFFD for a malformed byte
  std::size_t len;  // bytes taken: 1 to 4, 1 for a malformed byte
};

// The character starting at s[i] (i < s.size()).
Rune decodeRune(std::string_view s, std::size_t i);

// White space as Unicode defines it: the ASCII spaces, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (not U+200B).
bool isSpaceRune(char32_t cp);

// s without white space at either end.
std::string_view trimSpace(std::string_view s);

}  // namespace quorvan::parse
