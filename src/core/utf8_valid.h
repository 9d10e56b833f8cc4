#pragma once
// Valid UTF-8: the test, and the repair that puts U+FFFD in place of every malformed byte (as
// decodeRune reads them) and keeps every valid sequence as it is.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8text.h"

namespace quorvan::inline core {

inline constexpr std::string_view kReplacementUTF8 = "\xEF\xBF\xBD";  // U+FFFD

// True when every byte of s belongs to a valid sequence.
bool validUTF8(std::string_view s);

// Appends the character r decoded at s[i]: its own bytes, or U+FFFD for a malformed byte.
// Inline: the layout copies text character by character with it.
inline void copyRune(std::string& out, std::string_view s, std::size_t i, const Rune& r) {
  if (r.malformed()) {
    out.append(kReplacementUTF8);
  } else {
    out.append(s.data() + i, r.len);
  }
}

// s repaired into out; true when anything was replaced (out is left alone otherwise).
bool repairUTF8(std::string_view s, std::string& out);

}  // namespace quorvan::inline core
