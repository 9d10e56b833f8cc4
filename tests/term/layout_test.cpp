#include "term/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::term {
namespace {

using Lines = std::vector<std::string>;

const std::string kGrey = "\x1b[90m";
const std::string kBoldText = "\x1b[1m";
const std::string kResetText = "\x1b[0m";
const std::string kEll = "…";
const std::string kOpen = "\x1b]8;;https://x.test/t/1\x1b\\";
const std::string kClose = "\x1b]8;;\x1b\\";

struct WidthCase {
  char32_t cp;
  int width;
};

TEST(RuneWidthTest, EveryBoundOfTheWideRanges) {
  // Unicode 15.0's East Asian Width W and F ranges (EastAsianWidth.txt, adjacent ranges
  // joined), each as the code point before it, its first, its last and the one after it. The
  // widths are glibc 2.36's wcwidth; for the code points it does not know (newer than its
  // Unicode 14) the range's. Marks inside take none (U+3099, U+16FE4, the variation
  // selectors before U+FE10), U+3248-U+324F and U+4DC0 two like their neighbours, the
  // Hangul vowel U+1160 none.
  const WidthCase cases[] = {
      {0x10FF, 1}, {0x1100, 2}, {0x115F, 2}, {0x1160, 0},
      {0x2319, 1}, {0x231A, 2}, {0x231B, 2}, {0x231C, 1},
      {0x2328, 1}, {0x2329, 2}, {0x232A, 2}, {0x232B, 1},
      {0x23E8, 1}, {0x23E9, 2}, {0x23EC, 2}, {0x23ED, 1},
      {0x23EF, 1}, {0x23F0, 2}, {0x23F0, 2}, {0x23F1, 1},
      {0x23F2, 1}, {0x23F3, 2}, {0x23F3, 2}, {0x23F4, 1},
      {0x25FC, 1}, {0x25FD, 2}, {0x25FE, 2}, {0x25FF, 1},
      {0x2613, 1}, {0x2614, 2}, {0x2615, 2}, {0x2616, 1},
      {0x2647, 1}, {0x2648, 2}, {0x2653, 2}, {0x2654, 1},
      {0x267E, 1}, {0x267F, 2}, {0x267F, 2}, {0x2680, 1},
      {0x2692, 1}, {0x2693, 2}, {0x2693, 2}, {0x2694, 1},
      {0x26A0, 1}, {0x26A1, 2}, {0x26A1, 2}, {0x26A2, 1},
      {0x26A9, 1}, {0x26AA, 2}, {0x26AB, 2}, {0x26AC, 1},
      {0x26BC, 1}, {0x26BD, 2}, {0x26BE, 2}, {0x26BF, 1},
      {0x26C3, 1}, {0x26C4, 2}, {0x26C5, 2}, {0x26C6, 1},
      {0x26CD, 1}, {0x26CE, 2}, {0x26CE, 2}, {0x26CF, 1},
      {0x26D3, 1}, {0x26D4, 2}, {0x26D4, 2}, {0x26D5, 1},
      {0x26E9, 1}, {0x26EA, 2}, {0x26EA, 2}, {0x26EB, 1},
      {0x26F1, 1}, {0x26F2, 2}, {0x26F3, 2}, {0x26F4, 1},
      {0x26F4, 1}, {0x26F5, 2}, {0x26F5, 2}, {0x26F6, 1},
      {0x26F9, 1}, {0x26FA, 2}, {0x26FA, 2}, {0x26FB, 1},
      {0x26FC, 1}, {0x26FD, 2}, {0x26FD, 2}, {0x26FE, 1},
      {0x2704, 1}, {0x2705, 2}, {0x2705, 2}, {0x2706, 1},
      {0x2709, 1}, {0x270A, 2}, {0x270B, 2}, {0x270C, 1},
      {0x2727, 1}, {0x2728, 2}, {0x2728, 2}, {0x2729, 1},
      {0x274B, 1}, {0x274C, 2}, {0x274C, 2}, {0x274D, 1},
      {0x274D, 1}, {0x274E, 2}, {0x274E, 2}, {0x274F, 1},
      {0x2752, 1}, {0x2753, 2}, {0x2755, 2}, {0x2756, 1},
      {0x2756, 1}, {0x2757, 2}, {0x2757, 2}, {0x2758, 1},
      {0x2794, 1}, {0x2795, 2}, {0x2797, 2}, {0x2798, 1},
      {0x27AF, 1}, {0x27B0, 2}, {0x27B0, 2}, {0x27B1, 1},
      {0x27BE, 1}, {0x27BF, 2}, {0x27BF, 2}, {0x27C0, 1},
      {0x2B1A, 1}, {0x2B1B, 2}, {0x2B1C, 2}, {0x2B1D, 1},
      {0x2B4F, 1}, {0x2B50, 2}, {0x2B50, 2}, {0x2B51, 1},
      {0x2B54, 1}, {0x2B55, 2}, {0x2B55, 2}, {0x2B56, 1},
      {0x2E7F, 1}, {0x2E80, 2}, {0x2E99, 2}, {0x2E9A, 1},
      {0x2E9A, 1}, {0x2E9B, 2}, {0x2EF3, 2}, {0x2EF4, 1},
      {0x2EFF, 1}, {0x2F00, 2}, {0x2FD5, 2}, {0x2FD6, 1},
      {0x2FEF, 1}, {0x2FF0, 2}, {0x2FFB, 2}, {0x2FFC, 1},
      {0x2FFF, 1}, {0x3000, 2}, {0x303E, 2}, {0x303F, 1},
      {0x3040, 1}, {0x3041, 2}, {0x3096, 2}, {0x3097, 1},
      {0x3098, 1}, {0x3099, 0}, {0x30FF, 2}, {0x3100, 1},
      {0x3104, 1}, {0x3105, 2}, {0x312F, 2}, {0x3130, 1},
      {0x3130, 1}, {0x3131, 2}, {0x318E, 2}, {0x318F, 1},
      {0x318F, 1}, {0x3190, 2}, {0x31E3, 2}, {0x31E4, 1},
      {0x31EF, 1}, {0x31F0, 2}, {0x321E, 2}, {0x321F, 1},
      {0x321F, 1}, {0x3220, 2}, {0x3247, 2}, {0x3248, 2},
      {0x324F, 2}, {0x3250, 2}, {0x4DBF, 2}, {0x4DC0, 2},
      {0x4DFF, 2}, {0x4E00, 2}, {0xA48C, 2}, {0xA48D, 1},
      {0xA48F, 1}, {0xA490, 2}, {0xA4C6, 2}, {0xA4C7, 1},
      {0xA95F, 1}, {0xA960, 2}, {0xA97C, 2}, {0xA97D, 1},
      {0xABFF, 1}, {0xAC00, 2}, {0xD7A3, 2}, {0xD7A4, 1},
      {0xF8FF, 1}, {0xF900, 2}, {0xFAFF, 2}, {0xFB00, 1},
      {0xFE0F, 0}, {0xFE10, 2}, {0xFE19, 2}, {0xFE1A, 1},
      {0xFE2F, 0}, {0xFE30, 2}, {0xFE52, 2}, {0xFE53, 1},
      {0xFE53, 1}, {0xFE54, 2}, {0xFE66, 2}, {0xFE67, 1},
      {0xFE67, 1}, {0xFE68, 2}, {0xFE6B, 2}, {0xFE6C, 1},
      {0xFF00, 1}, {0xFF01, 2}, {0xFF60, 2}, {0xFF61, 1},
      {0xFFDF, 1}, {0xFFE0, 2}, {0xFFE6, 2}, {0xFFE7, 1},
      {0x16FDF, 1}, {0x16FE0, 2}, {0x16FE4, 0}, {0x16FE5, 1},
      {0x16FEF, 1}, {0x16FF0, 2}, {0x16FF1, 2}, {0x16FF2, 1},
      {0x16FFF, 1}, {0x17000, 2}, {0x187F7, 2}, {0x187F8, 1},
      {0x187FF, 1}, {0x18800, 2}, {0x18CD5, 2}, {0x18CD6, 1},
      {0x18CFF, 1}, {0x18D00, 2}, {0x18D08, 2}, {0x18D09, 1},
      {0x1AFEF, 1}, {0x1AFF0, 2}, {0x1AFF3, 2}, {0x1AFF4, 1},
      {0x1AFF4, 1}, {0x1AFF5, 2}, {0x1AFFB, 2}, {0x1AFFC, 1},
      {0x1AFFC, 1}, {0x1AFFD, 2}, {0x1AFFE, 2}, {0x1AFFF, 1},
      {0x1AFFF, 1}, {0x1B000, 2}, {0x1B122, 2}, {0x1B123, 1},
      {0x1B131, 1}, {0x1B132, 2}, {0x1B132, 2}, {0x1B133, 1},
      {0x1B14F, 1}, {0x1B150, 2}, {0x1B152, 2}, {0x1B153, 1},
      {0x1B154, 1}, {0x1B155, 2}, {0x1B155, 2}, {0x1B156, 1},
      {0x1B163, 1}, {0x1B164, 2}, {0x1B167, 2}, {0x1B168, 1},
      {0x1B16F, 1}, {0x1B170, 2}, {0x1B2FB, 2}, {0x1B2FC, 1},
      {0x1F003, 1}, {0x1F004, 2}, {0x1F004, 2}, {0x1F005, 1},
      {0x1F0CE, 1}, {0x1F0CF, 2}, {0x1F0CF, 2}, {0x1F0D0, 1},
      {0x1F18D, 1}, {0x1F18E, 2}, {0x1F18E, 2}, {0x1F18F, 1},
      {0x1F190, 1}, {0x1F191, 2}, {0x1F19A, 2}, {0x1F19B, 1},
      {0x1F1FF, 1}, {0x1F200, 2}, {0x1F202, 2}, {0x1F203, 1},
      {0x1F20F, 1}, {0x1F210, 2}, {0x1F23B, 2}, {0x1F23C, 1},
      {0x1F23F, 1}, {0x1F240, 2}, {0x1F248, 2}, {0x1F249, 1},
      {0x1F24F, 1}, {0x1F250, 2}, {0x1F251, 2}, {0x1F252, 1},
      {0x1F25F, 1}, {0x1F260, 2}, {0x1F265, 2}, {0x1F266, 1},
      {0x1F2FF, 1}, {0x1F300, 2}, {0x1F320, 2}, {0x1F321, 1},
      {0x1F32C, 1}, {0x1F32D, 2}, {0x1F335, 2}, {0x1F336, 1},
      {0x1F336, 1}, {0x1F337, 2}, {0x1F37C, 2}, {0x1F37D, 1},
      {0x1F37D, 1}, {0x1F37E, 2}, {0x1F393, 2}, {0x1F394, 1},
      {0x1F39F, 1}, {0x1F3A0, 2}, {0x1F3CA, 2}, {0x1F3CB, 1},
      {0x1F3CE, 1}, {0x1F3CF, 2}, {0x1F3D3, 2}, {0x1F3D4, 1},
      {0x1F3DF, 1}, {0x1F3E0, 2}, {0x1F3F0, 2}, {0x1F3F1, 1},
      {0x1F3F3, 1}, {0x1F3F4, 2}, {0x1F3F4, 2}, {0x1F3F5, 1},
      {0x1F3F7, 1}, {0x1F3F8, 2}, {0x1F43E, 2}, {0x1F43F, 1},
      {0x1F43F, 1}, {0x1F440, 2}, {0x1F440, 2}, {0x1F441, 1},
      {0x1F441, 1}, {0x1F442, 2}, {0x1F4FC, 2}, {0x1F4FD, 1},
      {0x1F4FE, 1}, {0x1F4FF, 2}, {0x1F53D, 2}, {0x1F53E, 1},
      {0x1F54A, 1}, {0x1F54B, 2}, {0x1F54E, 2}, {0x1F54F, 1},
      {0x1F54F, 1}, {0x1F550, 2}, {0x1F567, 2}, {0x1F568, 1},
      {0x1F579, 1}, {0x1F57A, 2}, {0x1F57A, 2}, {0x1F57B, 1},
      {0x1F594, 1}, {0x1F595, 2}, {0x1F596, 2}, {0x1F597, 1},
      {0x1F5A3, 1}, {0x1F5A4, 2}, {0x1F5A4, 2}, {0x1F5A5, 1},
      {0x1F5FA, 1}, {0x1F5FB, 2}, {0x1F64F, 2}, {0x1F650, 1},
      {0x1F67F, 1}, {0x1F680, 2}, {0x1F6C5, 2}, {0x1F6C6, 1},
      {0x1F6CB, 1}, {0x1F6CC, 2}, {0x1F6CC, 2}, {0x1F6CD, 1},
      {0x1F6CF, 1}, {0x1F6D0, 2}, {0x1F6D2, 2}, {0x1F6D3, 1},
      {0x1F6D4, 1}, {0x1F6D5, 2}, {0x1F6D7, 2}, {0x1F6D8, 1},
      {0x1F6DB, 1}, {0x1F6DC, 2}, {0x1F6DF, 2}, {0x1F6E0, 1},
      {0x1F6EA, 1}, {0x1F6EB, 2}, {0x1F6EC, 2}, {0x1F6ED, 1},
      {0x1F6F3, 1}, {0x1F6F4, 2}, {0x1F6FC, 2}, {0x1F6FD, 1},
      {0x1F7DF, 1}, {0x1F7E0, 2}, {0x1F7EB, 2}, {0x1F7EC, 1},
      {0x1F7EF, 1}, {0x1F7F0, 2}, {0x1F7F0, 2}, {0x1F7F1, 1},
      {0x1F90B, 1}, {0x1F90C, 2}, {0x1F93A, 2}, {0x1F93B, 1},
      {0x1F93B, 1}, {0x1F93C, 2}, {0x1F945, 2}, {0x1F946, 1},
      {0x1F946, 1}, {0x1F947, 2}, {0x1F9FF, 2}, {0x1FA00, 1},
      {0x1FA6F, 1}, {0x1FA70, 2}, {0x1FA7C, 2}, {0x1FA7D, 1},
      {0x1FA7F, 1}, {0x1FA80, 2}, {0x1FA88, 2}, {0x1FA89, 1},
      {0x1FA8F, 1}, {0x1FA90, 2}, {0x1FABD, 2}, {0x1FABE, 1},
      {0x1FABE, 1}, {0x1FABF, 2}, {0x1FAC5, 2}, {0x1FAC6, 1},
      {0x1FACD, 1}, {0x1FACE, 2}, {0x1FADB, 2}, {0x1FADC, 1},
      {0x1FADF, 1}, {0x1FAE0, 2}, {0x1FAE8, 2}, {0x1FAE9, 1},
      {0x1FAEF, 1}, {0x1FAF0, 2}, {0x1FAF8, 2}, {0x1FAF9, 1},
      {0x1FFFF, 1}, {0x20000, 2}, {0x2FFFD, 2}, {0x2FFFE, 1},
      {0x2FFFF, 1}, {0x30000, 2}, {0x3FFFD, 2}, {0x3FFFE, 1},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(runeWidth(c.cp), c.width) << std::hex << "U+" << static_cast<unsigned>(c.cp);
  }
}

TEST(RuneWidthTest, SymbolsEmojiMarksAndControls) {
  const WidthCase cases[] = {
      // Symbols and dingbats that every terminal draws in one cell.
      {U'✓', 1}, {U'✔', 1}, {U'★', 1}, {U'☆', 1}, {U'➜', 1}, {U'❯', 1}, {U'♪', 1}, {U'✗', 1},
      {U'☀', 1}, {U'✏', 1}, {U'❤', 1}, {0x1F321, 1},  // emoji with text presentation by default
      // Emoji presentation: two cells.
      {U'⭐', 2}, {U'☕', 2}, {U'⚡', 2}, {U'✅', 2}, {U'❌', 2}, {U'❓', 2},
      {0x1F600, 2}, {0x1F44D, 2}, {0x1F9FF, 2},
      {0x1F6DC, 2},  // new in Unicode 15
      // A regional indicator is one cell (a flag, a pair of them, two); a skin-tone modifier two.
      {0x1F1E6, 1}, {0x1F1E8, 1}, {0x1F1F3, 1}, {0x1F1FF, 1}, {0x1F3FB, 2}, {0x1F3FF, 2},
      // Nothing: combining marks, the joiners, the variation selectors, the keycap, tags.
      {0x300, 0}, {0x301, 0}, {0x36F, 0}, {0x1AB0, 0}, {0x1DC0, 0}, {0x20E3, 0}, {0x200B, 0}, {0x200C, 0},
      {0x200D, 0}, {0x2060, 0}, {0xFE00, 0}, {0xFE0E, 0}, {0xFE0F, 0}, {0xFEFF, 0}, {0xE0020, 0}, {0xE007F, 0},
      {0xE0100, 0}, {0xE01EF, 0},
      // Conjoining Hangul: the leading consonant is wide, the vowel and the final consonant join it.
      {0x1100, 2}, {0x1161, 0}, {0x11A8, 0}, {0x11FF, 0}, {0xD7B0, 0}, {0xD7FB, 0}, {0xD7FC, 1},
      // Spacing marks and the prepended concatenation marks take a cell, as in glibc; the wide
      // spacing marks two.
      {0x903, 1}, {0x93E, 1}, {0x9BE, 1}, {0x600, 1}, {0x6DD, 1}, {0x110BD, 1}, {0x302E, 2}, {0x16FF0, 2},
      {0x3248, 2}, {0x324F, 2}, {0x4DC0, 2}, {0x4DFF, 2},
      // One cell: ASCII and its controls, DEL, the C1 controls, Latin, the soft hyphen,
      // half-width forms, private use, unassigned code points, and what is no code point.
      {U'a', 1}, {0x00, 1}, {0x1B, 1}, {0x7E, 1}, {0x7F, 1}, {0x80, 1}, {0x9F, 1}, {0xA0, 1}, {0xAD, 1},
      {0xE9, 1}, {0x2FF, 1}, {0x370, 1}, {0xFF61, 1}, {0xFFFD, 1}, {0xE000, 1}, {0x378, 1}, {0x1FAFF, 1},
      {0xD800, 1}, {0xDFFF, 1}, {0x10FFFF, 1}, {0x110000, 1}, {0xFFFFFFFF, 1},
      // Han, kana and Hangul syllables.
      {U'中', 2}, {0x4E00, 2}, {0x9FFF, 2}, {0x3400, 2}, {0x20000, 2}, {0x3041, 2}, {0x30A2, 2}, {0xAC00, 2},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(runeWidth(c.cp), c.width) << std::hex << "U+" << static_cast<unsigned>(c.cp);
  }
}

TEST(DecodeRuneTest, DecodesValidAndReplacesInvalidBytesOneAtATime) {
  struct Case {
    std::string text;
    char32_t cp;
    std::size_t len;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"é", 0xE9, 2},
      {"中", U'中', 3},
      {"😀", 0x1F600, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},  // a real U+FFFD is three bytes
      {"\x80", 0xFFFD, 1},          // stray continuation byte
      {"\xc0\xaf", 0xFFFD, 1},      // overlong
      {"\xe0\x80\xaf", 0xFFFD, 1},  // overlong three-byte form
      {"\xed\xa0\x80", 0xFFFD, 1},  // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xe4\xb8", 0xFFFD, 1},      // truncated at the end
      {"\xe4x", 0xFFFD, 1},         // truncated before ASCII
      {"\xff", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    Rune r = decodeRune(c.text, 0);
    EXPECT_EQ(r.cp, c.cp) << c.text;
    EXPECT_EQ(r.len, c.len) << c.text;
  }
}

TEST(SkipAnsiTest, FindsTheEndOfEachKindOfSequence) {
  struct Case {
    std::string text;
    std::size_t from;
    std::size_t end;
  };
  const Case cases[] = {
      {"\x1b", 0, 1},                       // nothing follows
      {"a\x1b[90mb", 1, 6},                 // SGR
      {"\x1b[5~", 0, 4},                    // control sequence with a parameter
      {"\x1b[12;3", 0, 6},                  // cut off: runs to the end
      {"\x1b]8;;u\x1b\\x", 0, 8},           // OSC with ESC backslash
      {"\x1b]8;;u\x07x", 0, 7},             // OSC with BEL
      {"\x1b]8;;u", 0, 6},                  // OSC cut off
      {"\x1b]8;;u\x1b", 0, 7},              // OSC cut off right after an ESC
      {"\x1bOA", 0, 2},                     // ESC and one other byte
      {"\x1b中x", 0, 4},                   // ESC and one other character, all of it
      {"\x1b\xe4x", 0, 2},                 // ESC and a byte that starts no character
  };
  for (const Case& c : cases) EXPECT_EQ(skipANSI(c.text, c.from), c.end) << c.text.substr(1);
}

TEST(CellWidthTest, CountsCellsAndSkipsEscapes) {
  struct Case {
    std::string text;
    int width;
  };
  const Case cases[] = {
      {"", 0},
      {"中文ab", 6},
      {kBoldText + "中" + kResetText, 2},
      {"e\u0301", 1},
      {"✓✔★☆➜❯♪✗", 8},
      {"⭐", 2},
      {"🇨🇳", 2},                          // a flag: two regional indicators
      {"🇨🇳🇯🇵", 4},
      {"❤\ufe0f", 1},                     // emoji presentation asked for: the character's own width
      {"☕\ufe0e", 2},                     // text presentation asked for: likewise
      {"👍🏽", 4},                          // the skin tone takes its own two cells
      {"👨\u200d👩\u200d👧", 6},          // joined emoji: the joiners take nothing
      {"#\ufe0f\u20e3", 1},               // keycap
      {"한국어", 6},
      {"\u1100\u1161\u11a8", 2},         // one syllable of conjoining jamo
      {"\x80x\xe4\xb8", 4},               // invalid bytes are one cell each
      {kOpen + "链接" + kClose, 4},
      {"\x1b]8;;u\x07" "ab\x1b]8;;\x07", 2},  // BEL-terminated link
      {"tab\there", 8},
      {"ｱ", 1},                           // half-width katakana
      {"ＡＢ", 4},                         // full-width Latin
      {"\x1b[31", 0},                     // unterminated sequence runs to the end
  };
  for (const Case& c : cases) EXPECT_EQ(cellWidth(c.text), c.width) << c.text;
}

TEST(Osc8StateTest, TracksOpeningAndClosingSequences) {
  struct Case {
    std::string seq;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {kOpen, false, true},
      {kClose, true, false},
      {"\x1b]8;;\x07", true, false},
      {"\x1b]8;;u\x07", false, true},
      {"\x1b]8;;u", false, true},  // cut off: still an opening
      {kGrey, true, true},         // other sequences leave it alone
      {kGrey, false, false},
      {"\x1b]8;", true, true},     // too short
      {"\x1b]0;title\x07", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(osc8State(c.seq, c.before), c.after) << c.seq.substr(1);
}

TEST(ClipRunesTest, CutsToTheWidthWithAnEllipsis) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"中文中文", 5, "中文" + kEll},
      {"中文中文", 4, "中" + kEll},
      {"中文中文", 8, "中文中文"},
      {"中文中文", 0, ""},
      {"中文中文", -3, ""},
      {"中文中文", 1, kEll},
      {"ab", 1, kEll},
      {"a", 1, "a"},
      {"", 3, ""},
      {kGrey + "abcdef" + kResetText, 4, kGrey + "abc" + kEll + kResetText},
      {kGrey + "ab" + kResetText, 4, kGrey + "ab" + kResetText},  // fits: unchanged
      // Clipping inside a link closes it before the ellipsis.
      {"看" + kOpen + "abcdef" + kClose + "x", 5, "看" + kOpen + "ab" + kClose + kEll + kResetText},
      // A link that ends before the cut stays as it was; nothing is closed twice.
      {kOpen + "ab" + kClose + "cdef", 4, kOpen + "ab" + kClose + "c" + kEll + kResetText},
      // Sequences right at the cut are kept, everything after it is dropped.
      {"ab" + kBoldText + "cdef", 3, "ab" + kBoldText + kEll + kResetText},
      {"e\u0301e\u0301e\u0301", 2, "e\u0301" + kEll},  // marks stay with their letter
      {"😀\ufe0f😀\ufe0f", 3, "😀\ufe0f" + kEll},
      {"\x80\x81\x82", 2, "\xef\xbf\xbd" + kEll},  // invalid bytes come out as U+FFFD
  };
  for (const Case& c : cases) {
    std::string got = clipRunes(c.text, c.width);
    EXPECT_EQ(got, c.want) << c.text << " @" << c.width;
    if (c.width >= 1) {
      EXPECT_LE(cellWidth(got), c.width) << c.text;
    }
  }
}

TEST(ClipRunesTest, NeverSplitsASequenceNorLeavesALinkOpen) {
  const std::string line = kGrey + "[" + kOpen + "中文 link ✏️ text" + kClose + "]" + kResetText + " é\u0301 尾巴";
  for (int w = 1; w <= cellWidth(line) + 1; ++w) {
    std::string got = clipRunes(line, w);
    EXPECT_LE(cellWidth(got), w);
    // Every byte is either a whole escape sequence or whole, valid UTF-8.
    std::size_t i = 0;
    bool open = false;
    while (i < got.size()) {
      if (got[i] == '\x1b') {
        std::size_t j = skipANSI(got, i);
        std::string seq = got.substr(i, j - i);
        EXPECT_TRUE(seq == kGrey || seq == kResetText || seq == kOpen || seq == kClose) << "w=" << w;
        open = osc8State(seq, open);
        i = j;
        continue;
      }
      Rune r = decodeRune(got, i);
      EXPECT_FALSE(r.cp == 0xFFFD && r.len == 1) << "w=" << w;
      i += r.len;
    }
    EXPECT_FALSE(open) << "w=" << w;
  }
}

TEST(PadRunesTest, PadsOrClipsToExactlyTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"ab", 5, "ab   "},
      {"abcdef", 5, "abcd" + kEll},
      {"中文中文", 5, "中文" + kEll},
      {"中文中文", 4, "中" + kEll + " "},  // the wide character did not fit before the ellipsis
      {kGrey + "ab" + kResetText, 4, kGrey + "ab" + kResetText + "  "},
      {kGrey + "中文中" + kResetText, 4, kGrey + "中" + kEll + kResetText + " "},
      {"ab", 0, ""},
      {"", 3, "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(padRunes(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST(SpacesTest, GivesThatManySpaces) {
  EXPECT_EQ(spaces(0), "");
  EXPECT_EQ(spaces(3), "   ");
  EXPECT_EQ(spaces(-2), "");
}

TEST(SplitLinesTest, KeepsEmptyPieces) {
  using Views = std::vector<std::string_view>;
  EXPECT_EQ(splitLines("abc"), Views{"abc"});
  EXPECT_EQ(splitLines(""), Views{""});
  EXPECT_EQ(splitLines("a\n\nb"), (Views{"a", "", "b"}));
  EXPECT_EQ(splitLines("a\n"), (Views{"a", ""}));
  EXPECT_EQ(splitLines("\n"), (Views{"", ""}));
  EXPECT_EQ(splitLines("a\r\nb"), (Views{"a\r", "b"}));
}

TEST(StripAnsiTest, RemovesEverySequence) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"plain 中文", "plain 中文"},
      {kGrey + "ab" + kResetText, "ab"},
      {"x" + kOpen + "链接" + kClose + "y", "x链接y"},
      {"a\x1b", "a"},
      {"a\x1b[3", "a"},
      {"\x80" + kBoldText, "\x80"},  // bytes outside sequences are kept as they are
  };
  for (const Case& c : cases) EXPECT_EQ(stripANSI(c.text), c.want) << c.text;
}

TEST(WrapCellsTest, BreaksAtSpacesOrInsideWords) {
  struct Case {
    std::string text;
    int width;
    Lines want;
  };
  const Case cases[] = {
      {"hello world foo", 12, {"hello world", "foo"}},
      {"hello world foo", 11, {"hello", "world foo"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"a\n\nb", 10, {"a", "", "b"}},
      {"中文", 1, {"中", "文"}},
      {"中文", 3, {"中", "文"}},
      {"中文中文", 4, {"中文", "中文"}},
      {"anything", 0, {""}},
      {"anything", -1, {""}},
      {"", 5, {""}},
      {"a\n", 5, {"a", ""}},
      {"ab   cd", 4, {"ab ", "cd"}},           // trailing spaces before the cut stay
      {"ab     ", 2, {"ab"}},                  // a rest of spaces only makes no line
      {" abcdef", 3, {" ab", "cde", "f"}},     // a leading space is no break opportunity
      {"a\tb c", 3, {"a\tb", "c"}},            // a tab is an ordinary character
      {"a\rb", 5, {"a\rb"}},
      {"中文 ab", 5, {"中文", "ab"}},
      {"e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}},
      {"ok👍\ufe0f!", 3, {"ok", "👍\ufe0f!"}},
      // A hard break goes before a character, never into it: a flag, an emoji with its skin
      // tone or a joined sequence stays whole unless it is wider than the line.
      {"ab🇨🇳", 3, {"ab", "🇨🇳"}},
      {"🇨🇳🇨🇳🇨🇳", 3, {"🇨🇳", "🇨🇳", "🇨🇳"}},
      {"ab👍🏽", 5, {"ab", "👍🏽"}},
      {"👍🏽", 3, {"👍", "🏽"}},
      {"ab👨\u200d👩\u200d👧", 5, {"ab", "👨\u200d👩\u200d", "👧"}},
      {"abe\u0301\u0302", 2, {"ab", "e\u0301\u0302"}},
      {"\x80\x81\x82", 2, {"\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapCells(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST(WrapCellsTest, KeepsEscapeSequencesWholeAndClosesLinksAtEachLineEnd) {
  struct Case {
    std::string text;
    int width;
    Lines want;
  };
  const Case cases[] = {
      {kGrey + "abcd efgh" + kResetText, 4, {kGrey + "abcd", "efgh" + kResetText}},
      {"ab" + kGrey + "cd", 2, {"ab" + kGrey, "cd"}},
      {kOpen + "abcd efgh" + kClose, 4, {kOpen + "abcd" + kClose, kOpen + "efgh" + kClose}},
      {kOpen + "abcdefgh" + kClose + " x", 4, {kOpen + "abcd" + kClose, kOpen + "efgh" + kClose, "x"}},
      {"ab " + kOpen + "cd" + kClose, 3, {"ab", kOpen + "cd" + kClose}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapCells(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST(WrapCellsTest, ACutOffSequenceAtTheEndIsDropped) {
  // The rest after a cut is only a cut-off sequence: it must not swallow the link's end.
  struct Case {
    std::string text;
    int width;
    Lines want;
  };
  const Case cases[] = {
      {kOpen + "abcd \x1b", 4, {kOpen + "abcd" + kClose}},
      {kOpen + "abcd \x1b[1", 4, {kOpen + "abcd" + kClose}},
      {kOpen + "abcd \x1b]8;;http://x", 4, {kOpen + "abcd" + kClose}},
      {"ab\x1b", 4, {"ab"}},
      {"\x1b", 4, {""}},
      {"ab" + kResetText, 4, {"ab" + kResetText}},  // a whole sequence at the end stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapCells(c.text, c.width), c.want) << c.text << " @" << c.width;
    for (const std::string& line : wrapCells(c.text, c.width)) EXPECT_LE(cellWidth(line), c.width) << line;
  }
}

TEST(WrapCellsTest, InvalidBytesBecomeReplacementCharactersEverywhere) {
  // Inside a link target as well as in the text, so every line is valid UTF-8.
  const std::string text = "\x1b]8;;http://x/\xff\x1b\\ab\xfe cd\x1b]8;;\x1b\\ \x1b\xe4\xb8";
  for (const std::string& line : wrapCells(text, 3)) {
    for (std::size_t i = 0; i < line.size();) {
      Rune r = decodeRune(line, i);
      EXPECT_FALSE(r.cp == 0xFFFD && r.len == 1) << line;
      i += r.len;
    }
    EXPECT_LE(cellWidth(line), 3) << line;
  }
  EXPECT_EQ(wrapCells("a\xff" "b", 8), Lines{"a\uFFFDb"});
}

TEST(WrapCellsTest, NeverSplitsUtf8NorExceedsTheWidth) {
  const std::string text = "回复 @alice：这个帖子 https://x.test/topic/123 讲得很好👍️，e\u0301tude 中英mixed文本 abc";
  for (int w = 1; w <= 40; ++w) {
    std::string joined;
    for (const std::string& line : wrapCells(text, w)) {
      EXPECT_TRUE(cellWidth(line) <= w || cellWidth(line) == 2) << line << " @" << w;
      for (std::size_t i = 0; i < line.size();) {
        Rune r = decodeRune(line, i);
        EXPECT_FALSE(r.cp == 0xFFFD && r.len == 1) << line << " @" << w;
        i += r.len;
      }
      joined += line;
    }
    // Only spaces are dropped at the cuts.
    std::string noSpaces;
    for (char ch : text) {
      if (ch != ' ') noSpaces += ch;
    }
    std::erase(joined, ' ');
    EXPECT_EQ(joined, noSpaces) << "@" << w;
  }
}

}  // namespace
}  // namespace quorvan::term
