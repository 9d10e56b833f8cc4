#include <cstdint>
#include <string>

#include "core/decimal.h"
#include "core/utf8text.h"
#include "parse/dom.h"

namespace quorvan::parse {

std::int64_t atoi(std::string_view s) {
  return parseDecimalClamped(trimSpace(s)).value_or(0);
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
  if (const auto sec = parseDecimal(value)) t = core::Time::fromUnix(*sec);
}

}  // namespace quorvan::parse
