// The editor's buffer operations, one table of cases each.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/editor.h"
#include "term/clusters.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

std::u32string R(std::string_view s) { return toRunes(s); }

TEST(EditText, InsertRunesLimitsThePosition) {
  struct Case {
    std::string buf;
    std::int64_t pos;
    std::string runes;
    std::string want;
  };
  const Case cases[] = {
      {"", 0, "你好", "你好"},    {"ab", 1, "中", "a中b"},  {"ab", 2, "c", "abc"},
      {"ab", 99, "c", "abc"},     {"ab", -5, "c", "cab"},   {"ab", 1, "", "ab"},
      {"a\nb", 2, "x\ny", "a\nx\nyb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUTF8(insertRunes(R(c.buf), c.pos, R(c.runes))), c.want) << c.buf << " @" << c.pos;
  }
}

TEST(EditText, DeleteRunesLimitsTheRange) {
  struct Case {
    std::string buf;
    std::int64_t from, to;
    std::string want;
  };
  const Case cases[] = {
      {"你好世界", 1, 3, "你界"}, {"abc", -3, 1, "bc"}, {"abc", 2, 50, "ab"}, {"abc", 2, 2, "abc"},
      {"abc", 3, 1, "abc"},       {"", 0, 1, ""},        {"abc", 0, 3, ""},    {"abc", 5, 9, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUTF8(deleteRunes(R(c.buf), c.from, c.to)), c.want) << c.buf << " " << c.from << ".." << c.to;
  }
}

TEST(EditText, LineStartAndEnd) {
  const std::u32string buf = R("ab\n\ncd\n");  // indexes: a0 b1 \n2 \n3 c4 d5 \n6, length 7
  struct Case {
    std::int64_t pos, start, end;
  };
  const Case cases[] = {
      {-4, 0, 2}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 3, 3}, {4, 4, 6},
      {5, 4, 6},  {6, 4, 6}, {7, 7, 7}, {40, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lineStart(buf, c.pos), c.start) << c.pos;
    EXPECT_EQ(lineEnd(buf, c.pos), c.end) << c.pos;
  }
  EXPECT_EQ(lineStart(U"", 0), 0);
  EXPECT_EQ(lineEnd(U"", 0), 0);
}

TEST(EditText, MoveCursorVertical) {
  // Lines: "long line" (0..9), "ab" (10..12), "" (13), "中文字" (14..17).
  const std::u32string buf = R("long line\nab\n\n中文字");
  struct Case {
    std::int64_t cursor;
    int dir;
    std::int64_t want;
  };
  const Case cases[] = {
      {7, +1, 12},   // into a shorter line: its end, before its line feed
      {1, +1, 11},   // same column
      {9, +1, 12},   // from the end of the line
      {12, +1, 13},  // onto the empty line
      {13, +1, 14},  // from the empty line: column 0
      {11, -1, 1},   // up, same column
      {12, -1, 2},
      {13, -1, 10},  // up from the empty line
      {17, -1, 13},  // up into the empty line: its start
      {16, -1, 13},
      {4, -1, 4},    // up on the first line: unchanged
      {0, -1, 0},
      {15, +1, 15},  // down on the last line: unchanged
      {17, +1, 17},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moveCursorVertical(buf, c.cursor, c.dir), c.want) << c.cursor << (c.dir < 0 ? " up" : " down");
  }
  // A column that falls inside a character of the other line: before that character.
  const std::u32string heart = R("abc\n\u2764\uFE0Fxy");
  EXPECT_EQ(moveCursorVertical(heart, 1, +1), 4);
  EXPECT_EQ(moveCursorVertical(heart, 2, +1), 6);
  EXPECT_EQ(moveCursorVertical(R("e\u0301x\nabc"), 5, -1), 0);
  EXPECT_EQ(moveCursorVertical(R("e\u0301x\nabc"), 6, -1), 2);
  // Up from a long line into a short first line: the short line's end.
  EXPECT_EQ(moveCursorVertical(R("ab\nlonger"), 8, -1), 2);
  EXPECT_EQ(moveCursorVertical(U"", 0, -1), 0);
  EXPECT_EQ(moveCursorVertical(U"", 0, +1), 0);
}

TEST(EditText, CursorStepsOverWholeCharacters) {
  // Each row is a text cut into what a reader takes for its characters (grapheme clusters).
  const std::vector<std::vector<std::string>> rows = {
      {"a", "\u2764\uFE0F", "b"},                    // ❤️: a heart and the emoji selector
      {"👍🏽", "👍"},                                  // a skin tone stays with its hand
      {"👨\u200D👩\u200D👧", "x"},                   // a family joined by zero-width joiners
      {"🏳\uFE0F\u200D🌈"},                          // a rainbow flag
      {"🇨🇳", "🇯🇵", "🇰"},                           // flags pair their indicators from the left
      {"🇨", "a", "b", "🇳"},                          // indicators apart are no flag
      {"e\u0301", "e\u0301\u0302", "z"},            // letters with combining accents
      {"中", "文", "字"},                              // Han: one each
      {"\u1100\u1161\u11A8", "\uAC00"},            // Hangul syllable of conjoining jamo, and precomposed
      {"#\uFE0F\u20E3", "1"},                        // keycap
      {"x", "\r\n", "y", "\n", "\n"},              // line breaks, CR LF as one
      {"☕\uFE0E", " ", "✓"},                         // text presentation selector
  };
  for (const auto& parts : rows) {
    std::u32string buf;
    std::vector<std::int64_t> bounds = {0};
    for (const std::string& p : parts) {
      buf += R(p);
      bounds.push_back(static_cast<std::int64_t>(buf.size()));
    }
    const std::string text = toUTF8(buf);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      EXPECT_EQ(nextCluster(buf, bounds[i]), bounds[i + 1]) << text << " right from " << bounds[i];
      EXPECT_EQ(prevCluster(buf, bounds[i + 1]), bounds[i]) << text << " left from " << bounds[i + 1];
      // From inside a character, Left goes to its start.
      for (std::int64_t at = bounds[i] + 1; at < bounds[i + 1]; ++at) {
        EXPECT_EQ(prevCluster(buf, at), bounds[i]) << text << " left from inside, " << at;
      }
    }
    EXPECT_EQ(nextCluster(buf, bounds.back()), bounds.back()) << "Right at the end stays";
    EXPECT_EQ(nextCluster(buf, 99), bounds.back());
    EXPECT_EQ(prevCluster(buf, 0), 0) << "Left at the start stays";
    EXPECT_EQ(prevCluster(buf, -4), 0);
  }
}

TEST(EditText, EditorCursorLineScrollsToKeepTheCursorInTheBox) {
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }();
  const std::string cjk = "中文中文中文中文";  // 16 cells
  struct Case {
    std::string buf;
    std::int64_t cursor;
    int width;
    std::string text;
    std::int64_t column;
  };
  const Case cases[] = {
      // 80 columns: the box holds 75 cells. Up to 73 characters in, the line shows from its start.
      {hundred, 0, 75, hundred.substr(0, 74) + "…", 0},
      {hundred, 73, 75, hundred.substr(0, 74) + "…", 73},
      // One more and the first character gives way to the "…".
      {hundred, 74, 75, "…" + hundred.substr(1, 73) + "…", 74},
      {hundred, 100, 75, "…" + hundred.substr(27), 74},
      // A line that fits is shown whole; the column counts cells.
      {"ab中文", 3, 75, "ab中文", 4},
      {"第一行\nab中文\n第三行", 7, 75, "ab中文", 4},
      {"第一行\nab中文\n第三行", 4, 75, "ab中文", 0},
      {"x\n", 2, 75, "", 0},
      {"", 0, 75, "", 0},
      {"abc", 99, 75, "abc", 3},  // the cursor is limited to the length
      // Two-cell characters: the part before the cursor keeps within width - 2 cells.
      {cjk, 8, 10, "…中文中文", 9},
      {cjk, 4, 10, "中文中文…", 8},
      {cjk, 5, 10, "…文中文中…", 9},
  };
  for (const Case& c : cases) {
    const CursorLine got = editorCursorLine(R(c.buf), c.cursor, c.width);
    EXPECT_EQ(got.text, c.text) << c.buf << " @" << c.cursor;
    EXPECT_EQ(got.column, c.column) << c.buf << " @" << c.cursor;
    EXPECT_LE(term::cellWidth(got.text), c.width) << c.buf << " @" << c.cursor;
    EXPECT_LT(got.column, std::max<std::int64_t>(c.width, 1)) << "the cursor stays inside the box";
  }
}

// The cursor line as the algorithm states it, measuring the whole line: the editor's version
// only measures what can show, and must agree with this one everywhere.
CursorLine referenceCursorLine(std::u32string_view buf, std::int64_t cursor, int w) {
  cursor = std::clamp<std::int64_t>(cursor, 0, static_cast<std::int64_t>(buf.size()));
  const std::int64_t s = lineStart(buf, cursor), e = lineEnd(buf, cursor);
  const std::u32string_view line = buf.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
  const auto at = static_cast<std::size_t>(cursor - s);
  const std::int64_t column = term::cellWidth(toUTF8(line.substr(0, at)));
  if (term::cellWidth(toUTF8(line)) <= w) return {toUTF8(line), column};
  // The shown part starts at the start of a character (a grapheme cluster).
  auto begins = [&](std::size_t k) { return term::clusterStart(line, k) == k; };
  std::size_t k = 0;
  while (k < at && (!begins(k) || term::cellWidth(toUTF8(line.substr(k, at - k))) > w - 2)) ++k;
  if (k == 0) return {term::clipRunes(toUTF8(line), w), column};
  return {term::clipRunes("…" + toUTF8(line.substr(k)), w), term::cellWidth(toUTF8(line.substr(k, at - k))) + 1};
}

// Buffers made of characters of every width, line feeds and backticks, from a fixed seed.
std::vector<std::u32string> sampleBuffers() {
  const char32_t alphabet[] = {U'a', U'中', U' ',     U'\n',   U'😀',  0x301, U'`',
                               U'#', U'-',  0x3000, 0x1F1E8, 0x200D, 0xFE0F};
  std::vector<std::u32string> out = {U"", U"\n", U"```", U"```\n```\n", U"a\n```\nb"};
  std::uint32_t seed = 12345;
  for (int i = 0; i < 300; ++i) {
    std::u32string b;
    const int len = i % 60;
    for (int j = 0; j < len; ++j) {
      seed = seed * 1664525u + 1013904223u;
      b.push_back(alphabet[(seed >> 16) % std::size(alphabet)]);
    }
    out.push_back(std::move(b));
  }
  return out;
}

TEST(EditText, EditorCursorLineAgreesWithTheWholeLineMeasure) {
  for (const std::u32string& b : sampleBuffers()) {
    for (int w : {1, 2, 3, 5, 8, 13}) {
      for (std::int64_t c = -1; c <= static_cast<std::int64_t>(b.size()) + 1; ++c) {
        const CursorLine got = editorCursorLine(b, c, w), want = referenceCursorLine(b, c, w);
        ASSERT_EQ(got.text, want.text) << toUTF8(b) << " @" << c << " w" << w;
        ASSERT_EQ(got.column, want.column) << toUTF8(b) << " @" << c << " w" << w;
      }
    }
  }
}

TEST(EditText, StripMention) {
  struct Case {
    std::string buf, want;
  };
  const Case cases[] = {
      {"@alice #3 你好", "你好"},
      {"@alice #3 ", ""},
      {"@alice #3", ""},       // no space after the floor
      {"@alice", ""},          // no space at all
      {"@alice 你好", "你好"},  // no floor
      {"@alice    #12   多个空格", "多个空格"},
      {"@alice #3 第一行\n@bob #4 第二行", "第一行\n@bob #4 第二行"},
      {"你好 @alice #3 ", "你好 @alice #3 "},  // not at the start: unchanged
      {" @alice #3 x", " @alice #3 x"},
      {"", ""},
      {"@ #3 x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUTF8(stripMention(R(c.buf))), c.want) << c.buf;
}

TEST(EditText, RunesRoundTrip) {
  const std::string texts[] = {"", "abc", "中文😀", "e\u0301", "\u2764\uFE0F"};
  for (const std::string& t : texts) EXPECT_EQ(toUTF8(toRunes(t)), t);
  EXPECT_EQ(toRunes("\xe9x"), (std::u32string{0xFFFD, U'x'}));
  EXPECT_EQ(toUTF8(std::u32string{0xE9, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}),
            "\u00e9\u07ff\u0800\uffff\U00010000\U0010ffff");
  EXPECT_EQ(toUTF8(std::u32string{0xD800, 0x110000, U'a'}), "\ufffd\ufffda");
}

}  // namespace
}  // namespace quorvan::app
