#include "term/keys.h"
#include "support/printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::term {
namespace {

// A compact picture of how a burst splits into keys: one entry per key, the key's kind and the
// bytes it took.
struct Split {
  Key key;
  std::string bytes;
  bool cut = false;
  bool operator==(const Split&) const = default;
};

std::vector<Split> split(std::string_view burst) {
  std::vector<Split> out;
  for (std::size_t i = 0; i < burst.size();) {
    const KeyToken t = nextKey(burst, i);
    EXPECT_GE(t.len, 1u);
    EXPECT_LE(i + t.len, burst.size());
    out.push_back({t.key, std::string(burst.substr(i, t.len)), t.cut});
    i += t.len;
  }
  return out;
}

using testing::printable;

TEST(NextKey, OneKeyEach) {
  struct Case {
    std::string burst;
    Key key;
  };
  const Case cases[] = {
      {"\x1b[A", Key::up},        {"\x1b[B", Key::down},       {"\x1b[C", Key::right},
      {"\x1b[D", Key::left},      {"\x1bOA", Key::up},         {"\x1bOB", Key::down},
      {"\x1bOC", Key::right},     {"\x1bOD", Key::left},       {"\x1b[H", Key::home},
      {"\x1b[F", Key::end},       {"\x1bOH", Key::home},       {"\x1bOF", Key::end},
      {"\x1b[1~", Key::home},     {"\x1b[7~", Key::home},      {"\x1b[4~", Key::end},
      {"\x1b[8~", Key::end},      {"\x1b[5~", Key::pageUp},    {"\x1b[6~", Key::pageDown},
      {"\x1b[3~", Key::del},      {"\x1b[200~", Key::pasteStart}, {"\x1b[201~", Key::pasteEnd},
      // Arrows, Home and page keys with Ctrl, Shift or Alt.
      {"\x1b[1;5C", Key::ignored}, {"\x1b[1;2B", Key::ignored}, {"\x1b[1;3A", Key::ignored},
      {"\x1b[1;5H", Key::ignored}, {"\x1b[5;5~", Key::ignored}, {"\x1b[3;2~", Key::ignored},
      // Function keys: F1-F4 as SS3 and as CSI, F5-F12, modified ones, the Linux console's.
      {"\x1bOP", Key::ignored},   {"\x1bOQ", Key::ignored},    {"\x1bOR", Key::ignored},
      {"\x1bOS", Key::ignored},   {"\x1b[11~", Key::ignored},  {"\x1b[15~", Key::ignored},
      {"\x1b[17~", Key::ignored}, {"\x1b[18~", Key::ignored},  {"\x1b[19~", Key::ignored},
      {"\x1b[20~", Key::ignored}, {"\x1b[21~", Key::ignored},  {"\x1b[23~", Key::ignored},
      {"\x1b[24~", Key::ignored}, {"\x1b[1;2P", Key::ignored}, {"\x1bO5P", Key::ignored},
      {"\x1b[[A", Key::ignored},  {"\x1b[[C", Key::ignored},   {"\x1b[[E", Key::ignored},
      // Insert, Shift+Tab, focus reports, mouse reports (SGR and legacy).
      {"\x1b[2~", Key::ignored},  {"\x1b[Z", Key::ignored},    {"\x1b[I", Key::ignored},
      {"\x1b[<64;10;5M", Key::ignored}, {"\x1b[<0;1;1m", Key::ignored}, {"\x1b[M !!", Key::ignored},
      // Alt with an arrow, as some terminals send it.
      {"\x1b\x1b[A", Key::ignored}, {"\x1b\x1bOP", Key::ignored},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(c.burst), (std::vector<Split>{{c.key, c.burst}})) << printable(c.burst);
  }
}

TEST(NextKey, BytesAfterASequenceAreKeysOfTheirOwn) {
  EXPECT_EQ(split("\x1b[1;5Cjq"), (std::vector<Split>{{Key::ignored, "\x1b[1;5C"}, {Key::byte, "j"}, {Key::byte, "q"}}));
  EXPECT_EQ(split("\x1bOPo"), (std::vector<Split>{{Key::ignored, "\x1bOP"}, {Key::byte, "o"}}));
  EXPECT_EQ(split("\x1b[[Cc"), (std::vector<Split>{{Key::ignored, "\x1b[[C"}, {Key::byte, "c"}}));
  EXPECT_EQ(split("\x1b[B\x1b[6~\r"),
            (std::vector<Split>{{Key::down, "\x1b[B"}, {Key::pageDown, "\x1b[6~"}, {Key::byte, "\r"}}));
}

TEST(NextKey, EscapeThatStartsNoSequence) {
  // Alone, or before a byte other than "[" and "O": ESC on its own; the next byte is its own key.
  EXPECT_EQ(split("\x1b"), (std::vector<Split>{{Key::escape, "\x1b"}}));
  EXPECT_EQ(split("\x1bj"), (std::vector<Split>{{Key::escape, "\x1b"}, {Key::byte, "j"}}));
  EXPECT_EQ(split("\x1b\x1b"), (std::vector<Split>{{Key::escape, "\x1b"}, {Key::escape, "\x1b"}}));
  // ESC "O" with nothing, or nothing a sequence can hold, after it is Alt+O.
  EXPECT_EQ(split("\x1bO"), (std::vector<Split>{{Key::escape, "\x1b"}, {Key::byte, "O"}}));
  EXPECT_EQ(split("\x1bO\r"), (std::vector<Split>{{Key::escape, "\x1b"}, {Key::byte, "O"}, {Key::byte, "\r"}}));
  const KeyToken t = nextKey("\x1bx", 0);
  EXPECT_EQ(t.byte, '\x1b');
}

TEST(NextKey, SequencesCutOffByTheEndOfTheBurstAreNoLetters) {
  const std::string cuts[] = {"\x1b[", "\x1b[1;5", "\x1b[<64;10;5", "\x1b[15", "\x1b[[", "\x1bO5", "\x1b[M !",
                              "\x1b\x1b[1;"};
  for (const std::string& c : cuts) {
    EXPECT_EQ(split(c), (std::vector<Split>{{Key::ignored, c, true}})) << printable(c);
    EXPECT_EQ(split("j" + c), (std::vector<Split>{{Key::byte, "j"}, {Key::ignored, c, true}})) << printable(c);
  }
}

TEST(NextKey, AByteThatCannotBelongToASequenceEndsIt) {
  // Control bytes, ESC and UTF-8 never sit inside a control sequence: what came before is one
  // ignored key, and the byte is read afresh.
  EXPECT_EQ(split("\x1b[1\x1b[A"), (std::vector<Split>{{Key::ignored, "\x1b[1"}, {Key::up, "\x1b[A"}}));
  EXPECT_EQ(split("\x1b[\rq"), (std::vector<Split>{{Key::ignored, "\x1b["}, {Key::byte, "\r"}, {Key::byte, "q"}}));
  EXPECT_EQ(split("\x1b[\xe4"), (std::vector<Split>{{Key::ignored, "\x1b["}, {Key::byte, "\xe4"}}));
}

TEST(NextKey, OrdinaryBytes) {
  EXPECT_EQ(split("a\r\x03\x7f"),
            (std::vector<Split>{{Key::byte, "a"}, {Key::byte, "\r"}, {Key::byte, "\x03"}, {Key::byte, "\x7f"}}));
  EXPECT_EQ(nextKey("xq", 1).byte, 'q');
  // The key at a position inside a burst, not only at its start.
  const KeyToken t = nextKey("ab\x1b[6~", 2);
  EXPECT_EQ(t.key, Key::pageDown);
  EXPECT_EQ(t.len, 4u);
}

}  // namespace
}  // namespace quorvan::term
