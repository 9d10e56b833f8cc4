// Pasted text as the editor inserts it.
#include "app/editor.h"
#include "core/utf8text.h"

namespace quorvan::app {

// afterCR belongs to the caller and outlives the call: when one chunk ends in \r and the next
// begins with \n, the pair still gives a single break.
std::u32string pastedRunes(std::string_view bytes, bool multiLine, bool& afterCR) {
  std::u32string out;
  out.reserve(bytes.size());
  const char32_t lineBreak = multiLine ? U'\n' : U' ';
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool wasCR = afterCR;
    afterCR = false;
    if (b == '\r') {
      out.push_back(lineBreak);
      afterCR = true;
      ++i;
    } else if (b == '\n') {
      if (!wasCR) out.push_back(lineBreak);
      ++i;
    } else if (b == '\t') {
      out.push_back(U'\t');
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      ++i;
    } else {
      const Rune r = decodeRune(bytes, i);
      // A one-byte U+FFFD stands for a raw byte, kept as the code point of its own value: 0xE9
      // becomes U+00E9.
      out.push_back(r.cp == 0xFFFD && r.len == 1 ? char32_t{b} : r.cp);
      i += r.len;
    }
  }
  return out;
}

}  // namespace quorvan::app
