#include <gtest/gtest.h>

#include "core/utf8_valid.h"

namespace quorvan::core {
namespace {

TEST(Utf8Valid, ValidOnlyWhenEveryByteBelongsToASequence) {
  struct Case {
    std::string_view s;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"中文 \xf0\x9f\x98\x80", true},
      {"\uFFFD", true},  // a replacement character written out is text like any other
      {"a\xe4\xbd", false},          // cut short at the end
      {"\xe4\xbd" "a", false},       // cut short inside
      {"\xc0\xaf", false},           // overlong
      {"\xed\xa0\x80", false},       // surrogate
      {"\xf4\x90\x80\x80", false},   // past U+10FFFF
      {"\x80", false},               // a lone continuation byte
      {"ok\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validUTF8(c.s), c.valid) << c.s;
}

TEST(Utf8Valid, RepairReplacesEachMalformedByteAndKeepsTheRest) {
  std::string out = "untouched";
  EXPECT_FALSE(repairUTF8("中文 \uFFFD ok", out));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(repairUTF8("\xf4\x90\x80\x80", out));
  EXPECT_EQ(out, "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_TRUE(repairUTF8("a\xff" "b中\xe4\xbd", out));
  EXPECT_EQ(out, "a\uFFFD" "b中\uFFFD\uFFFD");
  EXPECT_TRUE(validUTF8(out));
}

}  // namespace
}  // namespace quorvan::core
