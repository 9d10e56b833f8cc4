// The editor's Markdown preview: every rule of a line, fences, the last lines, CRLF.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using Lines = std::vector<std::string>;

TEST(MarkdownLine, EveryRule) {
  struct Case {
    std::string line, want;
  };
  const Case cases[] = {
      {"### 三级", "▸ 三级"},
      {"## 二级", "◆ 二级"},
      {"# 一级", "■ 一级"},
      {"  ## 缩进标题  ", "◆ 缩进标题"},
      {"#### 四级", "#### 四级"},  // four "#": plain
      {"#标题", "#标题"},          // no space after the marker
      {"#", "#"},
      {"-", "-"},
      {"- 要点", "• 要点"},
      {"* 要点", "• 要点"},
      {"-    多空格  ", "• 多空格"},
      {"-要点", "-要点"},
      {"> 引用", "│ 引用"},
      {"   > word", "│ word"},
      {"\u3000> 全角空格", "│ 全角空格"},  // the ideographic space is white space too
      {">引用", ">引用"},
      {"   plain  ", "   plain  "},  // a plain line is not trimmed
      {"**粗体**", "粗体"},
      {"__粗体__", "粗体"},
      {"- **粗体**", "• 粗体"},
      {"***x***", "*x*"},  // each run of three loses the pair at its left
      {"*斜体* _下划线_", "*斜体* _下划线_"},
      {"_**_", ""},  // "**" goes first; the "__" that leaves then goes too
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(renderMarkdownLine(c.line), c.want) << c.line;
}

TEST(MarkdownPreview, LastLinesOfTheRenderedText) {
  struct Case {
    std::string text;
    int width, n;
    Lines want;
  };
  const Case cases[] = {
      {"a\n## 标题\n- **粗体**", 75, 2, {"◆ 标题", "• 粗体"}},
      {"", 75, 2, {"", ""}},
      {"一行", 75, 2, {"一行", ""}},
      {"a\n", 75, 2, {"a", ""}},  // a final line feed ends with an empty line
      {"```\ncode\n```", 75, 2, {"│ code", ""}},
      {"```", 75, 2, {"", ""}},  // fence lines only
      {"```\n```", 75, 3, {"", "", ""}},
      {"```\n# x\n**y**", 75, 2, {"│ # x", "│ **y**"}},  // unclosed: code to the end, as typed
      {"  ```go\n\tx := 1\n  ```\n# 完", 75, 3, {"│ \tx := 1", "■ 完", ""}},
      {"a\r\nb\rc\r\n", 75, 3, {"a", "bc", ""}},  // CRLF is one break, a lone CR is dropped
      {"hello world foo", 11, 2, {"hello", "world foo"}},
      {"1\n2\n3\n4\n5", 75, 2, {"4", "5"}},
      {"abcdefghij", 4, 2, {"efgh", "ij"}},  // wrapped lines count one by one
      {"x", 75, 0, {}},
  };
  for (const Case& c : cases) {
    const Lines got = markdownPreview(c.text, c.width, c.n);
    EXPECT_EQ(got, c.want) << c.text;
    for (const std::string& l : got) EXPECT_LE(term::cellWidth(l), c.width) << l;
  }
}

TEST(MarkdownPreview, ALongTextWrapsOnlyItsEnd) {
  // Many lines above a fence: the code state still comes from the whole text.
  std::string text;
  for (int i = 0; i < 500; ++i) text += "# 标题 " + std::to_string(i) + "\n";
  text += "```\n末行";
  EXPECT_EQ(markdownPreview(text, 20, 2), (Lines{"■ 标题 499", "│ 末行"}));
}

TEST(MarkdownPreview, TheTailOfTheBufferGivesTheSamePreview) {
  const char32_t alphabet[] = {U'a', U'中', U' ', U'\n', U'\n', U'`', U'`', U'#', U'-', U'*', U'>'};
  std::vector<std::u32string> buffers = {U"", U"\n", U"```", U"```\n", U"x\n```\n```\n", U"```\na\n```\nb\nc"};
  std::uint32_t seed = 99;
  for (int i = 0; i < 400; ++i) {
    std::u32string b;
    for (int j = 0; j < i % 50; ++j) {
      seed = seed * 1664525u + 1013904223u;
      b.push_back(alphabet[(seed >> 16) % std::size(alphabet)]);
    }
    buffers.push_back(std::move(b));
  }
  for (const std::u32string& b : buffers) {
    for (int n : {1, 2, 3}) {
      for (int w : {3, 10}) {
        EXPECT_EQ(markdownPreview(previewTail(b, n), w, n), markdownPreview(toUTF8(b), w, n)) << toUTF8(b) << " n" << n;
      }
    }
  }
  // Only the end is taken: the lines far above the last two are not in the tail.
  EXPECT_EQ(previewTail(U"one\ntwo\nthree", 2), "two\nthree");
  EXPECT_EQ(previewTail(U"```\ncode\nmore", 1), "```\nmore");
  EXPECT_EQ(previewTail(U"a\n```\n", 2), "a\n```\n");
}

}  // namespace
}  // namespace quorvan::app
