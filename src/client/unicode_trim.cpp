/*
 * Strips white space from both ends of UTF-8 text, a whole character at a time. The front is
 * walked with decodeAt; the back steps to the start of the last character and decodes it the same
 * way. Bytes that do not decode count as text, so trimming stops there.
 */
#include "client/unicode_trim.h"

#include <cstdint>

namespace quorvan::client {

namespace {

bool isSpace(std::uint32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The code point of the well-formed sequence starting at s[i] and its length; 0 when invalid.
std::size_t decodeAt(std::string_view s, std::size_t i, std::uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  // The mask keeps the lead byte's payload: for E3 80 80 it leaves 3, and two shifts by 6 give
  // 0x3000.
  cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return n;
}

// Length of the white-space character that ends at s[end-1], or 0.
std::size_t spaceEndingAt(std::string_view s, std::size_t end) {
  std::size_t start = end;
  // Four steps suffice, the longest sequence decodeAt accepts.
  for (int k = 0; k < 4 && start > 0; ++k) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  std::uint32_t cp = 0;
  std::size_t n = decodeAt(s, start, cp);
  // The sequence must end exactly at end: a space followed by a stray continuation byte decodes
  // with length 1, falls short and is kept.
  return (n != 0 && start + n == end && isSpace(cp)) ? n : 0;
}

}  // namespace

std::string trimSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::uint32_t cp = 0;
    std::size_t n = decodeAt(s, b, cp);
    if (n == 0 || !isSpace(cp)) break;
    b += n;
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t n = spaceEndingAt(s, e);
    if (n == 0) break;
    e -= n;
  }
  return std::string(s.substr(b, e - b));
}

}  // namespace quorvan::client
