/*
 * Rewrites a text with one space between its words, in a single pass.
 */
#include <string>

#include "core/utf8text.h"
#include "parse/dom.h"

namespace quorvan::parse {

std::string normalizeSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending = false;
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (r.cp == 0x200B) {
      // Zero-width spaces vanish without splitting the words around them.
    } else if (isSpaceRune(r.cp)) {
      // Only noted here and written before the next kept character, so outer spaces vanish: "  a
      // b " gives "a b".
      pending = !out.empty();
    } else {
      if (pending) out.push_back(' ');
      pending = false;
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

}  // namespace quorvan::parse
