// The emoji and forum pickers, driven through the fake terminal.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/demo_app.h"
#include "term/layout.h"
#include "term/screen_control.h"

namespace quorvan::app {

using term::padRunes;
using term::stripANSI;

namespace {

using testing::FakeInput;
using testing::FakeTerminal;
using testing::testApp;

constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";

TEST(EmojiChoices, TheFixedTable) {
  ASSERT_EQ(emojiChoices.size(), 108u);
  EXPECT_EQ(emojiChoices.front(), "😀");
  EXPECT_EQ(emojiChoices.back(), "🧪");
  // 1-based positions of the entries that carry the variation selector U+FE0F.
  const std::size_t withSelector[] = {42, 51, 77, 79, 103};
  for (std::size_t i = 0; i < emojiChoices.size(); ++i) {
    const bool expected = std::find(std::begin(withSelector), std::end(withSelector), i + 1) != std::end(withSelector);
    const std::string_view e = emojiChoices[i];
    EXPECT_EQ(e.ends_with("\uFE0F"), expected) << i + 1;
    const std::size_t base = expected ? e.size() - 3 : e.size();
    EXPECT_EQ(decodeRune(e, 0).len, base) << "entry " << i + 1 << " is one code point";
  }
  EXPECT_EQ(emojiChoices[41], "\u2764\uFE0F");
  EXPECT_EQ(emojiChoices[102], "\u270F\uFE0F");
}

class Pickers : public testing::DemoAppTest {
 protected:
  // The entries row of the emoji picker's last drawing, without its escape sequences.
  std::string lastEmojiRow() const {
    const std::string& w = fake.writes.back();
    return stripANSI(w.substr(w.rfind("\x1b[2K") + 4));
  }
  std::string lastWrite() const { return stripANSI(fake.writes.back()); }
};

TEST_F(Pickers, EnterFirstGivesTheFirstEmoji) {
  fake.bursts = {"\r"};
  auto [e, ok] = a.chooseEmoji();
  EXPECT_TRUE(ok);
  EXPECT_EQ(e, "😀");
  ASSERT_EQ(fake.writes.size(), 1u);  // one write per drawing
  EXPECT_NE(fake.writes[0].find("\x1b[23;1H\x1b[2K\x1b[1m Emoji ←/→ 选择 · Enter 插入 · Esc 返回  1/108\x1b[0m"),
            std::string::npos);
  EXPECT_NE(fake.writes[0].find("\x1b[24;1H\x1b[2K\x1b[7m 😀 \x1b[0m 😃 "), std::string::npos);
}

// The editor under the picker shows the terminal cursor: it stands on the highlighted emoji,
// not after the row.
TEST_F(Pickers, TheCursorStandsOnTheHighlightedEmoji) {
  fake.bursts = {std::string(kRight) + std::string(kRight), std::string(kLeft), "\r"};
  a.chooseEmoji();
  ASSERT_EQ(fake.writes.size(), 4u);
  const std::string_view want[] = {"\x1b[24;2H", "\x1b[24;6H", "\x1b[24;10H", "\x1b[24;6H"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(fake.writes[i].ends_with(want[i])) << i;
  // On a later page the count starts again at its first entry.
  fake.writes.clear();
  std::string moves;
  for (int i = 0; i < 20; ++i) moves += kRight;
  fake.bursts = {moves, "\r"};
  EXPECT_EQ(a.chooseEmoji().first, emojiChoices[20]);
  EXPECT_TRUE(fake.writes.back().ends_with("\x1b[24;6H"));
}

TEST_F(Pickers, EmojiPagesAt80Columns) {
  fake.bursts = {std::string(kLeft), "\n"};
  auto [e, ok] = a.chooseEmoji();
  EXPECT_TRUE(ok);
  EXPECT_EQ(e, "🧪");
  // The last page holds entries 96 to 108 (page size 19).
  const std::string row = lastEmojiRow();
  EXPECT_TRUE(row.starts_with(" " + std::string(emojiChoices[95]) + " ")) << row;
  EXPECT_NE(lastWrite().find("108/108"), std::string::npos);

  fake.writes.clear();
  std::string moves;
  for (int i = 0; i < 19; ++i) moves += kRight;
  fake.bursts = {moves, "\r"};
  auto [e2, ok2] = a.chooseEmoji();
  EXPECT_EQ(e2, emojiChoices[19]);  // entry 20, first of the second page
  EXPECT_TRUE(lastEmojiRow().starts_with(" " + std::string(emojiChoices[19]) + " "));
}

TEST_F(Pickers, EmojiPageSizeFollowsTheWidth) {
  const std::pair<int, std::size_t> cases[] = {{40, 9}, {80, 19}, {200, 20}};
  for (auto [cols, perPage] : cases) {
    a.width = cols;
    fake.writes.clear();
    fake.bursts = {"\x1b"};
    EXPECT_FALSE(a.chooseEmoji().second);
    std::string row = fake.writes.back();
    row = row.substr(row.rfind("\x1b[2K") + 4);
    std::size_t shown = 0;
    for (std::string_view e : emojiChoices) shown += row.find(std::string(" ") + std::string(e) + " ") != std::string::npos;
    EXPECT_EQ(shown, perPage) << cols;
  }
}

TEST_F(Pickers, CancelAndReadErrors) {
  const std::string_view cancels[] = {"\x1b", "\x1bx", "\x1bO", "j\x1b"};
  for (std::string_view c : cancels) {
    fake.bursts = {std::string(c)};
    auto [e, ok] = a.chooseEmoji();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(e.empty());
  }
  fake.bursts.clear();  // end of input
  EXPECT_FALSE(a.chooseEmoji().second);
  fake.bursts = {"zz\x1b[Z", "\x1b[B\r"};  // other bytes and sequences move nothing
  EXPECT_EQ(a.chooseEmoji().first, emojiChoices[1]);
  // Keys with modifiers, function keys and cut-off sequences neither move nor cancel; the bytes
  // after them are keys.
  fake.bursts = {"\x1b[1;5C\x1bOP\x1b[15~\x1b[[C\x1b[1;2B", "\x1b[", "\x1bOC\x1b[1;5", "\x1b[C\r"};
  EXPECT_EQ(a.chooseEmoji().first, emojiChoices[2]);
}

TEST_F(Pickers, APasteIsSwallowedWhole) {
  // A paste reaching the emoji picker (bracketed paste is on while the editor is open) neither
  // chooses, cancels nor moves, even with its markers cut by the end of a read; the keys after
  // it work again.
  const std::string full(kBurstSize - 4, 'x');  // with the cut marker, a full read
  const std::vector<std::vector<testing::FakeInput>> cases = {
      {"\x1b[200~a\rb\x1b\x1b[C\x1b[201~\x1b[C\r"},
      {"\x1b[200~a\r", "\x1b", "\x1b[C\x1b[20", "1~\x1b[C", "\r"},
      {full + "\x1b[20", "0~\r\x1b[C\x1b", "[201~", "\x1b[C\r"},
  };
  for (const auto& bursts : cases) {
    fake.bursts.assign(bursts.begin(), bursts.end());
    auto [e, ok] = a.chooseEmoji();
    EXPECT_TRUE(ok);
    EXPECT_EQ(e, emojiChoices[1]) << ::testing::PrintToString(bursts.front().bytes);
    EXPECT_TRUE(fake.bursts.empty());
  }
}

TEST_F(Pickers, ForumPickerStartsAtTheSelectedEntry) {
  std::vector<core::Forum> forums;
  for (int i = 1; i <= 7; ++i) forums.push_back({std::to_string(i), "F" + std::to_string(i), i == 6});
  fake.bursts = {std::string(kRight) + "\r"};
  auto [f, ok] = a.chooseForum(forums, "筛选板块");
  ASSERT_TRUE(ok);
  EXPECT_EQ(f, forums[6]);
  // The first drawing: the title row, then the choices row (5 per page at 80 columns).
  ASSERT_GE(fake.writes.size(), 2u);
  EXPECT_EQ(fake.writes[0], "\x1b[23;1H\x1b[1m" + padRunes(" 筛选板块 (←/→ · Enter 确认 · Esc 取消)", 79) + "\x1b[0m\x1b[K");
  EXPECT_TRUE(fake.writes[1].starts_with("\x1b[24;1H"));
  EXPECT_EQ(stripANSI(fake.writes[1]), padRunes(" 板块 6/7   F6  F7 ", 79));
}

TEST_F(Pickers, ForumPickerTakesSequencesWhole) {
  const std::vector<core::Forum> forums = {{"1", "F1", false}, {"2", "F2", false}, {"3", "F3", false}};
  // Ctrl+Right, F2 and the Linux console's F2 neither move nor cancel.
  fake.bursts = {"\x1b[1;5C\x1bOQ\x1b[[B\r"};
  auto [f, ok] = a.chooseForum(forums, "t");
  EXPECT_TRUE(ok);
  EXPECT_EQ(f, forums[0]);
}

TEST_F(Pickers, ForumPickerPagesAndRedraws) {
  std::vector<core::Forum> forums;
  for (int i = 1; i <= 7; ++i) forums.push_back({std::to_string(i), "F" + std::to_string(i), false});
  a.width = 40;  // 2 per page
  a.render();     // the frame the picker opens over
  fake.bursts = {std::string(kLeft)};  // then end of input: a cancel
  auto [f, ok] = a.chooseForum(forums, "t");
  EXPECT_FALSE(ok);
  EXPECT_EQ(f, core::Forum{});
  // After the move the last page (entry 7 alone) was drawn, then the whole screen.
  bool sawLastPage = false;
  for (const std::string& w : fake.writes) sawLastPage = sawLastPage || stripANSI(w).find(" 板块 7/7   F7 ") != std::string::npos;
  EXPECT_TRUE(sawLastPage);
  // The rows the picker drew over, drawn again as the frame has them (nothing else changed).
  EXPECT_EQ(fake.writes.back().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(fake.writes.back().find("\x1b[23;1H"), std::string::npos);
  EXPECT_NE(fake.writes.back().find("\x1b[24;1H"), std::string::npos);

  fake.writes.clear();
  EXPECT_FALSE(a.chooseForum({}, "t").second);
  EXPECT_TRUE(fake.writes.empty());
}

TEST_F(Pickers, ReadWholeBursts) {
  fake.bursts = {"\x1b[C", "\r"};
  a.chooseEmoji();
  fake.bursts = {"\r"};
  a.chooseForum({{"1", "F1", false}}, "t");
  EXPECT_EQ(fake.reads, (std::vector<std::size_t>{256, 256, 256}));
}

// A resize while a picker is open: the whole screen at the new size, then the picker's rows
// at the new bottom, without a key.
TEST_F(Pickers, ForumPickerRedrawsForANewWindowSize) {
  const std::vector<core::Forum> forums = {{"1", "F1", false}, {"2", "F2", true}};
  fake.bursts = {FakeInput::resizeTo(60, 20), "\r"};
  auto [f, ok] = a.chooseForum(forums, "筛选板块");
  EXPECT_TRUE(ok);
  EXPECT_EQ(f, forums[1]);
  EXPECT_EQ(a.width, 60);
  EXPECT_EQ(a.height, 20);
  // Writes after the first drawing (2 rows): a frame, then the two rows at 19 and 20, 59 cells.
  ASSERT_GE(fake.writes.size(), 5u);
  EXPECT_TRUE(fake.writes[2].starts_with(std::string(term::kSyncBegin) + "\x1b[H\x1b[2J"));
  EXPECT_NE(fake.writes[2].find("\x1b[20;1H"), std::string::npos);
  EXPECT_EQ(fake.writes[3], "\x1b[19;1H\x1b[1m" + padRunes(" 筛选板块 (←/→ · Enter 确认 · Esc 取消)", 59) + "\x1b[0m\x1b[K");
  EXPECT_TRUE(fake.writes[4].starts_with("\x1b[20;1H"));
  EXPECT_EQ(stripANSI(fake.writes[4]), padRunes(" 板块 2/2   F1  F2 ", 59) + "");
}

TEST_F(Pickers, EmojiPickerRedrawsTheOverlayAndItsRowsForANewWindowSize) {
  int overlays = 0;
  a.drawOverlay = [&] {
    ++overlays;
    a.term.printAt(static_cast<int>(a.height) - 4, "box");
  };
  fake.bursts = {FakeInput::resizeTo(40, 12), "\r"};
  EXPECT_EQ(a.chooseEmoji().first, emojiChoices[0]);
  EXPECT_EQ(overlays, 1);
  ASSERT_EQ(fake.writes.size(), 4u);  // picker, frame, box, picker
  EXPECT_TRUE(fake.writes[1].starts_with(std::string(term::kSyncBegin) + "\x1b[H\x1b[2J"));
  EXPECT_EQ(fake.writes[2], "\x1b[8;1Hbox");
  EXPECT_TRUE(fake.writes[3].starts_with("\x1b[11;1H\x1b[2K"));
  EXPECT_NE(fake.writes[3].find("\x1b[12;1H\x1b[2K"), std::string::npos);
  // 40 columns: 9 emoji per page.
  EXPECT_NE(stripANSI(fake.writes[3]).find(std::string(emojiChoices[8]) + " "), std::string::npos);
  EXPECT_EQ(stripANSI(fake.writes[3]).find(std::string(emojiChoices[9])), std::string::npos);
}

TEST_F(Pickers, FilterHighlightsTheCurrentListAndLoadsTheChoice) {
  a.loadTopics(ctx);
  fake.writes.clear();
  fake.bursts = {std::string(kRight) + std::string(kRight) + "\r"};  // 全部板块 -> 错误地方 -> 资源分享
  a.promptForumFilter(ctx);
  EXPECT_NE(stripANSI(fake.writes[1]).find(" 板块 1/8   全部板块 "), std::string::npos);
  EXPECT_EQ(a.listKind, ListKind::forum);
  EXPECT_EQ(a.forumID, "3");
  EXPECT_EQ(a.forumName, "资源分享");
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.status, "板块 · 资源分享 · 第 1 页 · 已加载 3 个主题");

  // Opened on the forum list, the picker starts on that forum; Enter reloads its page 1.
  a.page = 3;
  fake.writes.clear();
  fake.bursts = {"\r"};
  a.promptForumFilter(ctx);
  EXPECT_NE(stripANSI(fake.writes[1]).find(" 板块 3/8  "), std::string::npos);
  EXPECT_EQ(a.forumID, "3");
  EXPECT_EQ(a.page, 1);

  // Back to every forum.
  fake.bursts = {std::string(kLeft) + std::string(kLeft) + "\r"};
  a.promptForumFilter(ctx);
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_TRUE(a.forumID.empty());
  EXPECT_TRUE(a.forumName.empty());
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");

  fake.bursts = {"\x1b"};
  a.promptForumFilter(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(a.listKind, ListKind::latest);
}

}  // namespace
}  // namespace quorvan::app
