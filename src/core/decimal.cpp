#include "core/decimal.h"

#include <charconv>
#include <limits>

namespace quorvan::inline core {

namespace {

struct Decimal {
  std::int64_t value;  // the nearest limit when the number does not fit
  bool fits;
};

std::optional<Decimal> readDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The digits are read as a magnitude: an unsigned reader takes no sign of its own, so a
  // second sign is refused with everything else that is not a digit.
  std::uint64_t magnitude = 0;
  const char* end = s.data() + s.size();
  const auto [stop, ec] = std::from_chars(s.data(), end, magnitude);
  if (s.empty() || stop != end || ec == std::errc::invalid_argument) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0))
    return Decimal{negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max(),
                   false};
  // 0 - magnitude wraps to the two's complement, which is -2^63 itself for the lowest value.
  return Decimal{negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude), true};
}

}  // namespace

std::optional<std::int64_t> parseDecimal(std::string_view s) {
  const auto d = readDecimal(s);
  if (!d || !d->fits) return std::nullopt;
  return d->value;
}

std::optional<std::int64_t> parseDecimalClamped(std::string_view s) {
  const auto d = readDecimal(s);
  if (!d) return std::nullopt;
  return d->value;
}

}  // namespace quorvan::inline core
