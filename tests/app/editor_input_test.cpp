// The editor's input between reads: pastes told apart from keys, cut tails joined.
#include <gtest/gtest.h>

#include "app/editor.h"

namespace quorvan::app {
namespace {

struct Read {
  std::string bytes;
  bool full = false;
};

// The pieces of all reads, typed ones as [t:...] and pasted ones as [p:...].
std::string pieces(const std::vector<Read>& reads, bool* inPaste = nullptr) {
  EditorInput in;
  std::string out;
  for (const Read& r : reads) {
    for (const EditorInput::Piece& p : in.feed(r.bytes, r.full)) out += (p.pasted ? "[p:" : "[t:") + p.bytes + "]";
    out += "|";
  }
  if (inPaste) *inPaste = in.inPaste();
  return out;
}

TEST(EditorInput, PastesAndKeys) {
  struct Case {
    std::string name;
    std::vector<Read> reads;
    std::string want;
    bool inPaste;
  };
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  const Case cases[] = {
      {"keys only", {{"ab\r"}}, "[t:ab\r]|", false},
      {"lone escape", {{"\x1b"}}, "[t:\x1b]|", false},
      {"escape and bracket", {{"\x1b["}}, "[t:\x1b[]|", false},
      {"whole paste", {{start + "a\rb" + end + "c"}}, "[p:a\rb][t:c]|", false},
      {"empty paste", {{start + end}}, "|", false},
      {"paste over reads", {{start + "ab"}, {"cd"}, {"e" + end}}, "[p:ab]|[p:cd]|[p:e]|", false},
      {"keys, paste, keys", {{"x" + start + "中" + end + "\x1b[D"}}, "[t:x][p:中][t:\x1b[D]|", false},
      {"paste still open", {{start + "ab"}}, "[p:ab]|", true},
      // A marker cut by the end of a read is joined with the next read.
      {"end marker cut after ESC", {{start + "ab\x1b"}, {"[201~c"}}, "[p:ab]|[t:c]|", false},
      {"end marker cut inside", {{start + "ab\x1b[20"}, {"1~"}}, "[p:ab]||", false},
      {"end marker cut, not it after all", {{start + "ab\x1b[20"}, {"0x"}}, "[p:ab]|[p:\x1b[200x]|", true},
      {"start marker cut in a full read", {{"abc\x1b", true}, {"[200~x\r" + end}}, "[t:abc]|[p:x\r]|", false},
      {"start marker cut in a full read, later", {{"abc\x1b[2", true}, {"00~x" + end}}, "[t:abc]|[p:x]|", false},
      {"start marker cut in a short read", {{"abc\x1b[20"}, {"0~x" + end}}, "[t:abc]|[p:x]|", false},
      // Outside a paste, ESC at the end of a read that did not fill the buffer is the Esc key.
      {"escape at the end of a short read", {{"abc\x1b"}, {"[200~"}}, "[t:abc\x1b]|[t:[200~]|", false},
      // A full read that cut an escape sequence or a character: the rest joins the next read.
      {"cut arrow", {{"ab\x1b[1;5", true}, {"C"}}, "[t:ab]|[t:\x1b[1;5C]|", false},
      {"cut character", {{"a\xe4\xb8", true}, {"\xadz"}}, "[t:a]|[t:中z]|", false},
      {"cut character in a paste", {{start + "\xe4"}, {"\xb8\xad" + end}}, "|[p:中]|", false},
      {"cut character at a short read stays", {{"a\xe4\xb8"}}, "[t:a\xe4\xb8]|", false},
      {"two pastes", {{start + "1" + end + start + "2" + end}}, "[p:1][p:2]|", false},
      {"start marker inside a paste is text", {{start + "a" + start + "b" + end}}, "[p:a\x1b[200~b]|", false},
  };
  for (const Case& c : cases) {
    bool inPaste = false;
    EXPECT_EQ(pieces(c.reads, &inPaste), c.want) << c.name;
    EXPECT_EQ(inPaste, c.inPaste) << c.name;
  }
}

TEST(EditorInput, PastedRunes) {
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
