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

}  // namespace quorvan::inline core
