#pragma once
// Whole decimal integers as pages, links and terminal reports carry them: an optional "+" or
// "-", then one or more ASCII digits, and nothing else (no white space, no unit, no second
// sign).
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvan::inline core {

// The number s holds; nothing when s is not a whole decimal or its value lies outside int64.
std::optional<std::int64_t> parseDecimal(std::string_view s);

// The same, except that a whole decimal outside int64 gives the nearest limit of the range.
std::optional<std::int64_t> parseDecimalClamped(std::string_view s);

// The value of one ASCII digit of base 10 or 16 (either case), or -1.
constexpr int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace quorvan::inline core
