#pragma once
// Decimal integers as links and terminal reports carry them: an optional sign, then digits only.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvan::app {

inline std::optional<std::int64_t> parseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr std::uint64_t maxPos = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative && v > maxPos) return std::nullopt;
  if (negative && v > maxPos + 1) return std::nullopt;
  if (negative) return v == maxPos + 1 ? INT64_MIN : -static_cast<std::int64_t>(v);
  return static_cast<std::int64_t>(v);
}

}  // namespace quorvan::app
