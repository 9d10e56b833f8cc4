// Text from the site must never reach the terminal as control bytes: an escape sequence in a
// post could retitle the window, clear the screen or plant a hyperlink, and a stray line feed
// would break the frame. The views pass every site text through here before it enters a line.
#include <cstdint>
#include <string>
#include <string_view>

#include "term/sanitize.h"

namespace quorvan::term {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are invalid. Returns the
// sequence length, or 0 when the bytes at i do not start a valid sequence.
std::size_t validSequence(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool unsafeCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F)        // C1 controls (0x9B is an 8-bit CSI)
         || (cp >= 0x202A && cp <= 0x202E)  // bidirectional embeddings and overrides
         || (cp >= 0x2066 && cp <= 0x2069)  // bidirectional isolates
         || cp == 0xFFFD;                   // kept as is, but written in its canonical bytes
}

std::string clean(std::string_view s, bool keepLineFeeds) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++i;
    } else if (b == '\n' && keepLineFeeds) {
      out.push_back('\n');
      ++i;
    } else if (b == '\n' || b == '\r' || b == '\t') {
      out.push_back(' ');
      ++i;
    } else if (b < 0x80) {  // other C0 controls, ESC and BEL included, and DEL
      out.append(kReplacement);
      ++i;
    } else {
      char32_t cp = 0;
      const std::size_t len = validSequence(s, i, cp);
      if (len == 0) {  // an invalid byte could be read as a C1 control by a non-UTF-8 terminal
        out.append(kReplacement);
        ++i;
      } else {
        if (unsafeCodePoint(cp)) {
          out.append(kReplacement);
        } else {
          out.append(s.substr(i, len));
        }
        i += len;
      }
    }
  }
  return out;
}

}  // namespace

std::string sanitize(std::string_view s) { return clean(s, false); }

std::string sanitizeLines(std::string_view s) { return clean(s, true); }

}  // namespace quorvan::term
