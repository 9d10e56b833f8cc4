#include "term/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::term {
namespace {

using Lines = std::vector<std::string>;

const std::string kGrey = "\x1b[90m";
const std::string kBold = "\x1b[1m";
const std::string kReset = "\x1b[0m";
const std::string kEll = "…";
const std::string kOpen = "\x1b]8;;https://x.test/t/1\x1b\\";
const std::string kClose = "\x1b]8;;\x1b\\";

TEST(RuneWidthTest, FollowsTheTableAtEveryBound) {
  struct Case {
    char32_t cp;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},    {0x00, 1},    {0x1B, 1},    {0x7E, 1},    {0x7F, 1},    {0x80, 1},    {0x9F, 1},
      {0xE9, 1},    {0x2FF, 1},   {0x300, 0},   {0x301, 0},   {0x36F, 0},   {0x370, 1},   {0x1AAF, 1},
      {0x1AB0, 0},  {0x1AFF, 0},  {0x1B00, 1},  {0x1DBF, 1},  {0x1DC0, 0},  {0x1DFF, 0},  {0x1E00, 1},
      {0x200C, 1},  {0x200D, 0},  {0x200E, 1},  {0xFE0D, 1},  {0xFE0E, 0},  {0xFE0F, 0},  {0xFE10, 1},
      {0x10FF, 1},  {0x1100, 2},  {0x115F, 2},  {0x1160, 1},  {0x25FF, 1},  {0x2600, 2},  {0x2600, 2},
      {0x270F, 2},  {0x2764, 2},  {0x27BF, 2},  {0x27C0, 1},  {0x2E7F, 1},  {0x2E80, 2},  {0x303E, 2},
      {0x303F, 1},  {0x3040, 1},  {0x3041, 2},  {0x33FF, 2},  {0x3400, 2},  {0x4DBF, 2},  {0x4DC0, 1},
      {0x4DFF, 1},  {0x4E00, 2},  {U'中', 2},   {0x9FFF, 2},  {0xA000, 2},  {0xA4CF, 2},  {0xA4D0, 1},
      {0xABFF, 1},  {0xAC00, 2},  {0xD7A3, 2},  {0xD7A4, 1},  {0xF8FF, 1},  {0xF900, 2},  {0xFAFF, 2},
      {0xFB00, 1},  {0xFE2F, 1},  {0xFE30, 2},  {0xFE4F, 2},  {0xFE50, 1},  {0xFEFF, 1},  {0xFF00, 2},
      {0xFF60, 2},  {0xFF61, 1},  {0xFFDF, 1},  {0xFFE0, 2},  {0xFFE6, 2},  {0xFFE7, 1},  {0xFFFD, 1},
      {0x1EFFF, 1}, {0x1F000, 2}, {0x1F600, 2}, {0x1FAFF, 2}, {0x1FB00, 1}, {0x1FFFF, 1}, {0x20000, 2},
      {0x2FFFD, 2}, {0x2FFFE, 1}, {0x30000, 2}, {0x3FFFD, 2}, {0x3FFFE, 1}, {0x10FFFF, 1},
  };
  for (const Case& c : cases) {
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
      {kBold + "中" + kReset, 2},
      {"e\u0301", 1},
      {"❤\ufe0f", 2},                     // emoji with a variation selector
      {"👨\u200d👩", 4},                  // joined emoji: the joiner takes nothing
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
      {kGrey + "abcdef" + kReset, 4, kGrey + "abc" + kEll + kReset},
      {kGrey + "ab" + kReset, 4, kGrey + "ab" + kReset},  // fits: unchanged
      // Clipping inside a link closes it before the ellipsis.
      {"看" + kOpen + "abcdef" + kClose + "x", 5, "看" + kOpen + "ab" + kClose + kEll + kReset},
      // A link that ends before the cut stays as it was; nothing is closed twice.
      {kOpen + "ab" + kClose + "cdef", 4, kOpen + "ab" + kClose + "c" + kEll + kReset},
      // Sequences right at the cut are kept, everything after it is dropped.
      {"ab" + kBold + "cdef", 3, "ab" + kBold + kEll + kReset},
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
  const std::string line = kGrey + "[" + kOpen + "中文 link ✏️ text" + kClose + "]" + kReset + " é\u0301 尾巴";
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
        EXPECT_TRUE(seq == kGrey || seq == kReset || seq == kOpen || seq == kClose) << "w=" << w;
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
      {kGrey + "ab" + kReset, 4, kGrey + "ab" + kReset + "  "},
      {kGrey + "中文中" + kReset, 4, kGrey + "中" + kEll + kReset + " "},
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
      {kGrey + "ab" + kReset, "ab"},
      {"x" + kOpen + "链接" + kClose + "y", "x链接y"},
      {"a\x1b", "a"},
      {"a\x1b[3", "a"},
      {"\x80" + kBold, "\x80"},  // bytes outside sequences are kept as they are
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
      {kGrey + "abcd efgh" + kReset, 4, {kGrey + "abcd", "efgh" + kReset}},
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
      {"ab" + kReset, 4, {"ab" + kReset}},  // a whole sequence at the end stays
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
