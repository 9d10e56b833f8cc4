#include <cstdint>
#include <limits>
#include <string>

#include "core/utf8text.h"
#include "parse/dom.h"

namespace quorvan::parse {
namespace {

// A whole signed decimal: optional "+" or "-", then one or more ASCII digits, nothing else.
// overflow is set when the digits are well formed but out of the int64 range.
bool parseDecimal(std::string_view s, std::int64_t& v, bool& overflow) {
  overflow = false;
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::uint64_t mag = 0;
  const std::uint64_t limit = neg ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                  : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (mag > (limit - d) / 10) {
      overflow = true;
      v = neg ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
      return false;
    }
    mag = mag * 10 + d;
  }
  v = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

}  // namespace

std::int64_t atoi(std::string_view s) {
  std::int64_t v = 0;
  bool overflow = false;
  if (parseDecimal(trimSpace(s), v, overflow) || overflow) return v;
  return 0;
}

std::string firstNumber(std::string_view s) {
  // ASCII digit bytes never occur inside a multi-byte UTF-8 sequence, so a byte scan sees
  // exactly the digit code points.
  std::size_t start = 0;
  while (start < s.size() && (s[start] < '0' || s[start] > '9')) ++start;
  std::size_t end = start;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  return std::string(s.substr(start, end - start));
}

void applyTimestamp(core::Time& t, std::string_view value) {
  std::int64_t sec = 0;
  bool overflow = false;
  if (parseDecimal(value, sec, overflow)) t = core::Time::fromUnix(sec);
}

}  // namespace quorvan::parse
