#include <gtest/gtest.h>

#include "core/ascii_case.h"

namespace quorvan::core {
namespace {

TEST(AsciiCase, OnlyTheLettersAToZChange) {
  EXPECT_EQ(lowerASCII("Set-Cookie: HttpOnly"), "set-cookie: httponly");
  EXPECT_EQ(lowerASCII("@AZ[`az{"), "@az[`az{");  // the neighbours of both ranges stay
  // Bytes of UTF-8 sequences stay, even where Unicode's lower case would be an ASCII letter
  // (the Kelvin sign): callers that want that fold say so.
  EXPECT_EQ(lowerASCII("ÄÖ \u212A \xff"), "ÄÖ \u212A \xff");
  EXPECT_EQ(lowerASCII('Q'), 'q');
  EXPECT_EQ(lowerASCII('\xC4'), '\xC4');
}

}  // namespace
}  // namespace quorvan::core
