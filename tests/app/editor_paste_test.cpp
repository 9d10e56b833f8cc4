// Pasted text as the editor inserts it.
#include <gtest/gtest.h>

#include "app/editor.h"

namespace quorvan::app {
namespace {

TEST(EditorPaste, PastedRunes) {
  struct Case {
    std::string bytes;
    bool multiLine;
    std::u32string want;
  };
  const Case cases[] = {
      {"a\rb", true, U"a\nb"},
      {"a\nb", true, U"a\nb"},
      {"a\r\nb", true, U"a\nb"},  // one break, not two
      {"a\r\rb", true, U"a\n\nb"},
      {"a\n\nb", true, U"a\n\nb"},
      {"a\r\nb\rc", false, U"a b c"},
      {"x\ty", true, U"x\ty"},
      {"\x1b\x03\x7f" "ok\x1b", true, U"ok"},  // control bytes are never keys here, and are dropped
      {"中\xe9z", true, U"中\u00e9z"},        // a byte that is not UTF-8 stands for its own value
      {"", true, U""},
  };
  for (const Case& c : cases) {
    bool afterCR = false;
    EXPECT_EQ(pastedRunes(c.bytes, c.multiLine, afterCR), c.want) << c.bytes;
  }
  // A carriage return at the end of one piece and a line feed at the start of the next.
  bool afterCR = false;
  EXPECT_EQ(pastedRunes("a\r", true, afterCR), U"a\n");
  EXPECT_EQ(pastedRunes("\nb", true, afterCR), U"b");
}

}  // namespace
}  // namespace quorvan::app
