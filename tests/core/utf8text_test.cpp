#include <gtest/gtest.h>

#include "core/utf8text.h"

namespace quorvan::core {
namespace {

TEST(Utf8Text, DecodeRune) {
  struct Case {
    std::string_view s;
    char32_t cp;
    std::size_t len;
  } cases[] = {
      {"a", U'a', 1},
      {"\xc3\xa9", U'\u00e9', 2},
      {"\xe4\xbd\xa0", U'\u4f60', 3},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"\xe4\xbd", U'\uFFFD', 1},          // cut short
      {"\xc0\xaf", U'\uFFFD', 1},          // overlong
      {"\xe0\x80\xaf", U'\uFFFD', 1},      // overlong
      {"\xed\xa0\x80", U'\uFFFD', 1},      // surrogate
      {"\xf4\x90\x80\x80", U'\uFFFD', 1},  // past U+10FFFF
      {"\x80", U'\uFFFD', 1},
      {"\xe4x\xa0", U'\uFFFD', 1},
  };
  for (const Case& c : cases) {
    Rune r = decodeRune(c.s, 0);
    EXPECT_EQ(r.cp, c.cp) << c.s;
    EXPECT_EQ(r.len, c.len) << c.s;
  }
}

TEST(Utf8Text, TrimSpace) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"  a b \n", "a b"},
      {"\xe3\x80\x80\xc2\xa0x\xe2\x80\x83", "x"},  // ideographic, no-break and em spaces
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},           // zero-width space is not white space
      {" \t\r\n", ""},
      {"", ""},
      {" \xff ", "\xff"},
      // From the back: a space ends the text only as a whole valid sequence.
      {"x\xe3\x80\x80", "x"},
      {"x\xe3\xe3\x80\x80", "x\xe3"},
      {"x\x80\x80\x80 ", "x\x80\x80\x80"},
      {"\xe3\x80 ", "\xe3\x80"},
      {"a\xc2\xa0\xc2\xa0", "a"},
      {"a\xc0\xa0", "a\xc0\xa0"},  // an overlong no-break space is not one
      {"\xe3\x80\x80", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(AppendRuneTest, EncodesWhatDecodeReads) {
  for (char32_t cp : {U'a', char32_t(0xE9), U'中', char32_t(0x1F600), char32_t(0x10FFFF)}) {
    std::string s;
    appendRune(s, cp);
    Rune r = decodeRune(s, 0);
    EXPECT_EQ(r.cp, cp);
    EXPECT_EQ(r.len, s.size());
  }
  std::string s;
  appendRune(s, 0xD800);
  EXPECT_EQ(s, "\xef\xbf\xbd");
}

}  // namespace
}  // namespace quorvan::core
