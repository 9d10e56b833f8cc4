#pragma once
// What the fuzz targets check beyond "no crash": a broken promise prints what broke and aborts,
// which libFuzzer and the unit tests both take as a failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/utf8text.h"

namespace quorvan::fuzz {

inline void check(bool ok, const char* promise) {
  if (ok) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

inline bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    if (r.cp == U'\uFFFD' && r.len == 1) return false;
    i += r.len;
  }
  return true;
}

inline bool headerSafe(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace quorvan::fuzz
