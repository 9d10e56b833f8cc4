/*
 * Runs a table of texts through parseDecimal and parseDecimalClamped, which must agree except on
 * whole numbers outside the int64 range. There the first gives no value and the second the nearest
 * limit: 9223372036854775808 is clamped to 9223372036854775807.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "core/decimal.h"

namespace quorvan::core {
namespace {

TEST(Decimal, WholeNumbersOnlyAndTheRangeEdges) {
  constexpr auto none = std::nullopt;
  struct Case {
    const char* in;
    // No value in clamped means the text is not a number. In exact it can also mean out of range,
    // so a row with a value in clamped alone is well formed but too large or too small.
    std::optional<std::int64_t> exact, clamped;
  } cases[] = {
      {"0", 0, 0},
      {"+7", 7, 7},
      {"-3", -3, -3},
      {"007", 7, 7},
      {"-0", 0, 0},
      {"", none, none},
      {"+", none, none},
      {"-", none, none},
      {"+-1", none, none},
      {"--1", none, none},
      {" 1", none, none},
      {"1 ", none, none},
      {"12px", none, none},
      {"0x10", none, none},
      {"1e3", none, none},
      {"１２", none, none},  // full-width digits are not ASCII digits
      {"9223372036854775807", INT64_MAX, INT64_MAX},
      {"9223372036854775808", none, INT64_MAX},
      {"-9223372036854775808", INT64_MIN, INT64_MIN},
      {"-9223372036854775809", none, INT64_MIN},
      {"+99999999999999999999999", none, INT64_MAX},
      {"-99999999999999999999999", none, INT64_MIN},
      {"99999999999999999999999x", none, none},  // too long, and not a number at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDecimal(c.in), c.exact) << c.in;
    EXPECT_EQ(parseDecimalClamped(c.in), c.clamped) << c.in;
  }
}

}  // namespace
}  // namespace quorvan::core
