/*
 * Tests text for malformed UTF-8 and rebuilds it only when some is found, stepping by the lengths
 * decodeRune reports.
 */
#include "core/utf8_valid.h"

namespace quorvan::inline core {

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Rune r = decodeRune(s, i);
    if (r.malformed()) return false;
    i += r.len;
  }
  return true;
}

bool repairUTF8(std::string_view s, std::string& out) {
  if (validUTF8(s)) return false;
  // s must not view out's own storage, which is cleared before s is copied.
  out.clear();
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    copyRune(out, s, i, r);
    i += r.len;
  }
  return true;
}

}  // namespace quorvan::inline core
