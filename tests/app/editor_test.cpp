// The line editor on the fake terminal: bursts in; text, flags and drawn rows out.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/demo_app.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using term::padRunes;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::frameRows;
using testing::testApp;

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

class Editor : public testing::DemoAppTest {
 protected:
  std::pair<std::string, bool> edit(std::vector<FakeInput> input, bool multiLine, std::string_view prefill = "") {
    fake.bursts.assign(input.begin(), input.end());
    fake.writes.clear();
    fake.written.clear();
    return a.editLinesPre("标题", prefill, multiLine);
  }
  // The rows as the last writes left them.
  std::map<int, std::string> rows() const {
    std::map<int, std::string> r;
    for (const std::string& w : fake.writes) {
      for (auto& [row, text] : frameRows(w)) r[row] = text;
    }
    return r;
  }
  // The input line as last drawn, without " > " and the padding.
  std::string inputLine() const {
    std::string r = rows().at(23);
    r = r.substr(3, r.find("\x1b[K") - 3);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
};

TEST_F(Editor, EnterEscapeAndTheirVariants) {
  struct Case {
    std::string name;
    std::vector<FakeInput> input;
    bool multiLine;
    std::string prefill;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"enter on an empty buffer", {"\r"}, true, "", "", true},
      {"typed text", {"ab", "中文\r"}, true, "", "ab中文", true},
      {"prefill kept", {"x\r"}, true, "@alice #3 ", "@alice #3 x", true},
      {"the rest of the burst after Enter is dropped", {"ab\rcd"}, true, "", "ab", true},
      {"lone Esc", {"ab", "\x1b"}, true, "", "", false},
      {"Alt+letter cancels", {"ab\x1bx"}, true, "", "", false},
      {"read error", {"ab"}, true, "", "", false},
      {"Ctrl+U then Enter", {"abc\x15\r"}, true, "x", "", true},
      {"Ctrl+J in a multi-line editor", {"a\nb\r"}, true, "", "a\nb", true},
      {"Ctrl+J in a single-line editor", {"a\nb\r"}, false, "", "ab", true},
      {"Tab and other control keys do nothing", {"a\tb\x01\x02\x07\r"}, true, "", "ab", true},
      {"Backspace and Ctrl+H", {"abc\x7f\x08x\r"}, true, "", "ax", true},
      {"Backspace at the start", {"\x1b[H\x7f\r"}, true, "ab", "ab", true},
      {"Delete at the end changes nothing", {"\x1b[3~\r"}, true, "ab", "ab", true},
      {"Delete before the cursor's character", {"\x1b[D\x1b[D\x1b[3~\r"}, true, "abc", "ac", true},
      {"arrows and insertion", {"\x1b[D\x1b[DX\x1b[CY\r"}, true, "abc", "aXbYc", true},
      {"Home and End on a line", {"\x1b[HS\x1b[FE\r"}, true, "l1\nl2", "l1\nSl2E", true},
      {"up and down", {"\x1b[A!\x1b[B?\r"}, true, "long\nab", "lo!ng\nab?", true},
      {"Ctrl+X", {"\x18\r"}, true, "@alice #3 你好", "你好", true},
      {"Ctrl+X, then typing at the cursor", {"\x18!\r"}, true, "@alice #3 你好", "你好!", true},
      {"Ctrl+X without a mention", {"\x18\r"}, true, "你好", "你好", true},
      // Sequences the table does not name are taken whole and do nothing.
      {"Ctrl+Right", {"a\x1b[1;5Cb\r"}, true, "", "ab", true},
      {"F5", {"a\x1b[15~b\r"}, true, "", "ab", true},
      {"F1 in application mode", {"a\x1bOPb\r"}, true, "", "ab", true},
      {"page keys and Insert", {"a\x1b[5~\x1b[6~\x1b[2~b\r"}, true, "", "ab", true},
      {"Shift+Down", {"a\x1b[1;2Bb\r"}, true, "", "ab", true},
      // A byte that is not UTF-8 stands for the code point of its value.
      {"invalid byte", {"\xe9\r"}, true, "", "\u00e9", true},
      {"invalid byte before a character", {"\xff中\r"}, true, "", "\u00ff中", true},
  };
  for (const Case& c : cases) {
    auto [text, ok] = edit(c.input, c.multiLine, c.prefill);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

TEST_F(Editor, CursorShownWhileOpenAndHiddenLastOnEveryWayOut) {
  const std::vector<FakeInput> ways[] = {{"\r"}, {"\x1b"}, {"abc"} /* read error */};
  for (const auto& input : ways) {
    edit(input, true);
    ASSERT_GE(fake.writes.size(), 4u);
    EXPECT_EQ(fake.writes[0], "\x1b[?25h");
    EXPECT_EQ(fake.writes[1], "\x1b[?2004h");
    EXPECT_EQ(fake.writes[fake.writes.size() - 2], "\x1b[?2004l");
    EXPECT_EQ(fake.writes.back(), "\x1b[?25l");
  }
  // Enter and Esc redraw the whole screen before leaving; a read error does not.
  edit({"\r"}, true);
  EXPECT_TRUE(testing::unsynced(fake.writes[fake.writes.size() - 3]).starts_with("\x1b[H\x1b[2J"));
  edit({}, true);
  EXPECT_FALSE(testing::unsynced(fake.writes[fake.writes.size() - 3]).starts_with("\x1b[H\x1b[2J"));
}

TEST_F(Editor, ReadsSixtyFourBytesAtATimeAndDrawsOncePerBurst) {
  fake.reads.clear();
  edit({"abc", std::string(100, 'x'), "\r"}, false);
  EXPECT_EQ(fake.reads, (std::vector<std::size_t>{64, 64, 64, 64}));
  std::size_t boxes = 0;
  for (const std::string& w : fake.writes) boxes += w.starts_with("\x1b[20;1H");
  EXPECT_EQ(boxes, 4u);  // once when opened, then after each of the three bursts before Enter
}

TEST_F(Editor, DrawsTheBoxOverTheBottomRows) {
  edit({"# 标题\n- **粗体**"}, true);
  auto r = rows();
  EXPECT_EQ(r.at(20), "\x1b[7m" + padRunes(" 标题", 79) + "\x1b[0m\x1b[K");
  EXPECT_EQ(r.at(21), "\x1b[90m" + padRunes(" 预览 ■ 标题", 79) + "\x1b[0m\x1b[K");
  EXPECT_EQ(r.at(22), "\x1b[90m" + padRunes("      • 粗体", 79) + "\x1b[0m\x1b[K");
  EXPECT_EQ(r.at(23), padRunes(" > - **粗体**", 79) + "\x1b[K");
  EXPECT_EQ(r.at(24), "\x1b[2m" +
                          padRunes(" Enter 提交 · Esc 取消 · ←/→ 修改 · Ctrl+E emoji · Ctrl+J 换行 · Ctrl+P 预览", 79) +
                          "\x1b[0m\x1b[K");
  EXPECT_EQ(fake.writes.back(), "\x1b[?25l");
  // The terminal cursor goes to the input line, after the 10 cells of "- **粗体**".
  EXPECT_EQ(fake.writes[fake.writes.size() - 3], "\x1b[23;14H");
}

TEST_F(Editor, ThePreviewShowsEveryCharacterAtEveryWidth) {
  // Characters of one and two cells and of several code points, without spaces (which a wrap
  // may drop): a text that wraps to two lines shows all of it, nothing cut behind an "…".
  const std::vector<std::string> pool = {"中", "a", "✓", "文", "b", "\u2764\uFE0F", "🇨🇳", "c", "★", "e\u0301", "字"};
  for (int w : {40, 41, 57, 80, 121}) {  // from the smallest window that shows the editor
    fake.cols = w;
    a.refreshSize();
    const int room = w - 7;  // after " 预览 " or six spaces, on a row of w - 1 cells
    std::string text;
    for (std::size_t i = 0;; ++i) {
      const std::string next = text + pool[i % pool.size()];
      if (term::cellWidth(next) > 2 * room - 2) break;  // two lines, even if each wastes a cell
      text = next;
    }
    edit({}, true, text);
    std::string shown;
    for (int row : {21, 22}) {
      std::string line = term::stripANSI(rows().at(row));
      const std::string prefix = row == 21 ? " 预览 " : "      ";
      ASSERT_TRUE(line.starts_with(prefix)) << line;
      line.erase(0, prefix.size());
      while (!line.empty() && line.back() == ' ') line.pop_back();
      EXPECT_EQ(line.find("…"), std::string::npos) << "w" << w << ": " << line;
      shown += line;
    }
    EXPECT_EQ(shown, text) << "w" << w;
  }
}

TEST_F(Editor, PreviewSwitchesOnlyInAMultiLineEditor) {
  const std::string off = "\x1b[90m" + padRunes(" 预览已关闭 (Ctrl+P 开启)", 79) + "\x1b[0m\x1b[K";
  edit({"x\x10"}, true);
  EXPECT_EQ(rows().at(21), off);
  EXPECT_EQ(rows().at(22), std::string(79, ' ') + "\x1b[K");
  edit({"x\x10\x10"}, true);
  EXPECT_NE(rows().at(21), off);
  edit({"x\x10"}, false);
  EXPECT_EQ(rows().at(21), off);
  EXPECT_EQ(rows().at(24),
            "\x1b[2m" + padRunes(" Enter 提交 · Esc 取消 · ←/→ 修改 · Ctrl+E emoji · Ctrl+O 外部编辑器", 79) + "\x1b[0m\x1b[K");
}

TEST_F(Editor, ALongLineScrollsAndTheCursorStaysInTheBox) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  edit({hundred}, false);
  EXPECT_EQ(inputLine(), "…" + hundred.substr(27));
  EXPECT_EQ(fake.writes[fake.writes.size() - 3], "\x1b[23;78H");
  edit({"\x1b[H"}, false, hundred);
  EXPECT_EQ(inputLine(), hundred.substr(0, 74) + "…");
  EXPECT_EQ(fake.writes[fake.writes.size() - 3], "\x1b[23;4H");
}

TEST_F(Editor, WhatIsDrawnIsSanitizedWhatIsReturnedIsWhatWasTyped) {
  // An 8-bit CSI (U+009B), a byte that is not UTF-8 of the same value, and a bidirectional
  // override: none reaches the screen as such.
  const std::string typed = "a\xc2\x9b" "31mb\x9b" "c\u202ed";
  auto [text, ok] = edit({typed}, true);
  EXPECT_FALSE(ok);  // end of input
  const std::string drawn = rows().at(23) + rows().at(21) + rows().at(22);
  EXPECT_EQ(drawn.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(drawn.find("\u202e"), std::string::npos);
  EXPECT_NE(rows().at(23).find("a\uFFFD31mb\uFFFDc\uFFFDd"), std::string::npos) << rows().at(23);
  auto [sent, sentOK] = edit({typed + "\r"}, true);
  EXPECT_TRUE(sentOK);
  EXPECT_EQ(sent, "a\u009b31mb\u009bc\u202ed");
}

TEST_F(Editor, UnbracketedPasteSubmitsAtItsCarriageReturn) {
  // A terminal without bracketed paste: 64 bytes with a CR in the middle submit what came before.
  const std::string paste = std::string(30, 'p') + "\r" + std::string(33, 'q');
  ASSERT_EQ(paste.size(), 64u);
  auto [text, ok] = edit({paste, "more\r"}, true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, std::string(30, 'p'));
  EXPECT_EQ(fake.bursts.size(), 1u);  // the next burst is not read
}

TEST_F(Editor, BracketedPasteIsTextEvenWhenItsMarkersAreCut) {
  struct Case {
    std::string name;
    std::vector<FakeInput> input;
    bool multiLine;
    std::string text;
  };
  const std::string start(kPasteStart), end(kPasteEnd);
  const std::string lines = "第一行\r第二行\r\n\x1b\x03\x15\x18\x7f第三行";
  const std::string big = std::string(40, 'a') + "\r" + std::string(40, 'b');
  const Case cases[] = {
      {"whole", {start + lines + end + "!\r"}, true, "第一行\n第二行\n第三行!"},
      {"single-line editor", {start + "a\rb\nc" + end + "\r"}, false, "a b c"},
      // One long paste arrives in 64-byte reads: the end marker is cut wherever the reads fall.
      {"long, in reads", {start + big + end + "\r"}, true, std::string(40, 'a') + "\n" + std::string(40, 'b')},
      // A read that filled the buffer cut the start marker: the rest is waiting and joins it.
      {"start marker cut", {std::string(61, 'y') + "\x1b[2" + "00~a\rb" + end + "\r"}, true, std::string(61, 'y') + "a\nb"},
      {"end marker cut after ESC", {start + "a\rb\x1b", "[201~\r"}, true, "a\nb"},
      {"end marker cut after its digits", {start + "a\r\x1b[201", "~\r"}, true, "a\n"},
      {"Esc inside a paste neither cancels nor is text", {start + "a\x1b" + "b" + end + "\r"}, true, "ab"},
      {"keys after the paste in the same read", {start + "a" + end + "\x1b[D\x7f\r"}, true, "a"},
  };
  for (const Case& c : cases) {
    auto [text, ok] = edit(c.input, c.multiLine);
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  // A multi-line paste with nothing after it is inserted and not submitted.
  auto [text, ok] = edit({start + "一\r二\r三" + end}, true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(inputLine(), "三");
  EXPECT_NE(rows().at(21).find("二"), std::string::npos);
}

TEST_F(Editor, PasteThatCutsACharacterAtTheReadBoundary) {
  // 63 ASCII bytes and a Chinese character: the 64-byte read ends inside the character.
  std::string typed = std::string(63, 'a') + "中文\r";
  auto [text, ok] = edit({typed}, true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, std::string(63, 'a') + "中文");
}

TEST_F(Editor, EmojiPickerInsertsAtTheCursor) {
  // Ctrl+E, Left to the last entry, Enter; then the rest of the Ctrl+E burst goes on.
  auto [text, ok] = edit({"a\x05z", "\x1b[D\r", "\r"}, true);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "a🧪z");
  // An emoji with a variation selector is two code points: the cursor moves past both, and
  // Backspace, Delete, Left and Right take it as one character.
  std::string right;
  for (int i = 0; i < 41; ++i) right += "\x1b[C";
  auto [heart, heartOK] = edit({"x\x05", right + "\r", "y"}, true);
  EXPECT_EQ(heart, "");
  EXPECT_EQ(inputLine(), "x\u2764\uFE0Fy");
  // The terminal cursor stands after the heart's one cell and y: column 4 + 3.
  EXPECT_EQ(fake.writes[fake.writes.size() - 3], "\x1b[23;7H");
  struct Case {
    std::string keys;
    std::string want;
  };
  const Case cases[] = {
      {"\x7f", "x"},                                // Backspace
      {"\x1b[D\x1b[3~", "x"},                        // Left, Delete
      {"\x1b[D\x1b[Cz", "x\u2764\uFE0Fz"},           // Left, Right, z
      {"\x1b[Dz", "xz\u2764\uFE0F"},                  // Left, z
  };
  for (const Case& c : cases) {
    auto [got, gotOK] = edit({"x\x05", right + "\r", c.keys + "\r"}, true);
    EXPECT_EQ(got, c.want) << c.want;
  }
  // Cancelling the picker inserts nothing.
  auto [none, noneOK] = edit({"x\x05", "\x1b", "\r"}, true);
  EXPECT_EQ(none, "x");
}

TEST_F(Editor, RedrawsItsBoxForANewWindowSize) {
  edit({"ab", FakeInput::resizeTo(60, 12)}, true);
  const std::string& frame = fake.writes[fake.writes.size() - 9];
  EXPECT_TRUE(testing::unsynced(frame).starts_with("\x1b[H\x1b[2J")) << frame;
  auto r = rows();
  EXPECT_EQ(r.at(8), "\x1b[7m" + padRunes(" 标题", 59) + "\x1b[0m\x1b[K");
  EXPECT_EQ(r.at(11), padRunes(" > ab", 59) + "\x1b[K");
  EXPECT_EQ(fake.writes[fake.writes.size() - 3], "\x1b[11;6H");
}

TEST_F(Editor, EmojiPickerOpenedFromTheEditorKeepsTheBoxOnAResize) {
  auto [text, ok] = edit({"ab\x05", FakeInput::resizeTo(60, 12), "\r", "\r"}, true);
  EXPECT_EQ(text, "ab😀");
  bool boxAtNewSize = false;
  for (const std::string& w : fake.writes) boxAtNewSize = boxAtNewSize || w.starts_with("\x1b[8;1H\x1b[7m");
  EXPECT_TRUE(boxAtNewSize);
  EXPECT_FALSE(a.drawOverlay) << "the box is no longer drawn once the editor is closed";
}

}  // namespace
}  // namespace quorvan::app
