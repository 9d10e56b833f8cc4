/*
 * Feeds byte strings to sanitize and sanitizeLines and compares the results exactly. Escape, C1
 * and bidi controls and bytes that are not valid UTF-8 come back as U+FFFD, while tab and CR
 * become spaces; LF does too, except in sanitizeLines.
 */
#include <gtest/gtest.h>

#include <string>

#include "term/sanitize.h"

namespace quorvan::term {
namespace {

const std::string R = "\uFFFD";

TEST(SanitizeTest, Cases) {
  struct Case {
    std::string in, want;
  };
  // Some literals are split because a hex escape takes in all hex digits after it: "\x9b2J" would
  // read as \x9b2. Malformed UTF-8 gives one mark per byte, so the cut \xe4\xb8 gives two.
  const Case cases[] = {
      {"普通文本 plain", "普通文本 plain"},
      {"\x1b]0;pwned\x07", R + "]0;pwned" + R},
      {"\x1b[2J", R + "[2J"},
      {"\x1b]8;;https://evil.test/\x07x\x07" "click\x1b]8;;\x1b\\", R + "]8;;https://evil.test/" + R + "x" + R + "click" + R + "]8;;" + R + "\\"},
      {"a\r\nb\tc", "a  b c"},
      {std::string("nul\0x", 5), "nul" + R + "x"},
      {"del\x7f", "del" + R},
      {"c1 \xc2\x9b" "2J \xc2\x80", "c1 " + R + "2J " + R},
      {"raw \x9b" "2J", "raw " + R + "2J"},
      {"bidi \u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069", "bidi " + R + R + R + R + R + "|" + R + R + R + R},
      {"marks kept \u200f\u200d\u2029", "marks kept \u200f\u200d\u2029"},
      {"emoji 😀 ✏ é", "emoji 😀 ✏ é"},
      {"bad \xff\xc0\xaf", "bad " + R + R + R},
      {"surrogate \xed\xa0\x80", "surrogate " + R + R + R},
      {"cut \xe4\xb8", "cut " + R + R},
      {R, R},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;
}

TEST(SanitizeTest, LinesKeepLineFeedsOnly) {
  EXPECT_EQ(sanitizeLines("a\r\nb\n\x1b[1mc\t"), "a \nb\n" + R + "[1mc ");
}

}  // namespace
}  // namespace quorvan::term
