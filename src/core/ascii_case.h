#pragma once
// ASCII letters, digits and letter case, for the names that protocols and markup read and
// compare without regard to case (header, attribute and cookie attribute names, tag names,
// schemes, hosts). Only A to Z change case; every other byte, those of UTF-8 sequences
// included, stays as it is.
#include <string>
#include <string_view>

namespace quorvan::inline core {

constexpr bool isAlphaASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isDigitASCII(char c) { return c >= '0' && c <= '9'; }

constexpr char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool hasUpperASCII(std::string_view s) {
  for (char c : s)
    if (c != lowerASCII(c)) return true;
  return false;
}

inline std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

}  // namespace quorvan::inline core
