#pragma once
// ASCII letter case, for the names that protocols and markup compare without regard to case
// (header, attribute and cookie attribute names, schemes, hosts). Only A to Z change; every
// other byte, those of UTF-8 sequences included, stays as it is.
#include <string>
#include <string_view>

namespace quorvan::inline core {

constexpr char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

}  // namespace quorvan::inline core
