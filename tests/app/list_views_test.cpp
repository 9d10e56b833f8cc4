/*
 * Checks the lines that the topic, activity and message lists draw, down to their colour escapes,
 * and the labels for a time's age. Each list test fills an App in memory, sets sel and calls the
 * line builder directly; the builders for activity and messages also record which lines belong to
 * which item. One test goes through the whole frame instead and looks at the cells, to see that
 * the selection covers full rows. The age tests pass in a fixed current time, except the last,
 * which reads the system clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <chrono>
#include <string>
#include <vector>

#include "app/state.h"
#include "client/config.h"
#include "frame_rows.h"
#include "term/layout.h"
#include "support/origin.h"
#include "support/hyperlinks.h"

namespace quorvan::app {

using term::cellWidth;
using term::padRunes;
using term::stripANSI;

namespace {

using testing::frameRows;
using testing::sizedApp;
using testing::topicRec;

using testing::kOrigin;
// The grey line that all three lists show under their header when they hold no items.
const std::string kEmpty = "\x1b[90m  (空)\x1b[0m";

using testing::hyperlinked;

TEST(TopicLinesTest, EmptyListShowsTheHeaderAndTheEmptyLine) {
  App a = sizedApp(80, 24);
  const auto lines = a.topicLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "\x1b[1m  主题\x1b[0m\x1b[90m  (回复 · 板块 · 作者)\x1b[0m");
  EXPECT_EQ(lines[1], kEmpty);
  // The counter counts lines and not topics: the header and the empty line make two, though the
  // list holds nothing.
  EXPECT_TRUE(stripANSI(frameRows(testing::frameOf(a)).at(23)).starts_with("  2/2 "));
}

// The selected row drops the yellow of the pin and the grey of the details, since the reset after
// either would end the reverse video in mid-row. Its marker " >" is as wide as the two blanks of
// the other rows, so titles do not shift when the selection moves.
TEST(TopicLinesTest, SelectedAndPinnedMarks) {
  App a = sizedApp(80, 24);
  a.topics = {topicRec("1", "置顶公告", "alice", "公告", 12), topicRec("2", "普通主题", "bob", "分享", 7)};
  a.topics[0].Pinned = true;
  a.sel = 0;
  auto lines = a.topicLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "\x1b[7m >[顶] 置顶公告 12 · 公告 · alice\x1b[0m");
  EXPECT_EQ(lines[2], "  普通主题\x1b[90m 7 · 分享 · bob\x1b[0m");
  a.sel = 1;
  lines = a.topicLines();
  EXPECT_EQ(lines[1], "  \x1b[33m[顶]\x1b[0m 置顶公告\x1b[90m 12 · 公告 · alice\x1b[0m");
  EXPECT_EQ(lines[2], "\x1b[7m >普通主题 7 · 分享 · bob\x1b[0m");
}

TEST(TopicLinesTest, LongTitlesAreClippedToTheirRoom) {
  App a = sizedApp(80, 24);
  const std::string title(100, 't');
  a.topics = {topicRec("1", title, "alice", "开发", 3)};
  // No row has index -1, so the row is drawn in its unselected form.
  a.sel = -1;
  // c = 76, meta " 3 · 开发 · alice" is 17 cells: room 76 - 17 - 4 = 55.
  EXPECT_EQ(a.topicLines()[1], "  " + std::string(54, 't') + "…\x1b[90m 3 · 开发 · alice\x1b[0m");

  // The details now take 52 cells, and 36 - 52 - 4 = -20 is raised to 10: nine letters and the
  // ellipsis. The author's name is not clipped.
  a.width = 40;  // c = 36; the room would be negative but is never below 10
  a.topics[0].Author = std::string(40, 'a');
  EXPECT_EQ(a.topicLines()[1], "  " + std::string(9, 't') + "…\x1b[90m 3 · 开发 · " + std::string(40, 'a') + "\x1b[0m");
}

// Nothing is selected at first, so rows come out plain unless a test sets sel. The view is set for
// the test that draws a whole frame; the others call activityLines() themselves.
App activityApp(std::vector<core::ActivityItem> items) {
  App a = sizedApp(80, 24);
  a.view = View::activity;
  a.activityTab = "replies";
  a.activity = std::move(items);
  a.sel = -1;
  return a;
}

// An empty text or url adds no line to the entry, and floor 0 means no floor: the label is then
// [主题], without a "#0".
core::ActivityItem item(std::string kind, std::string title, std::string text, std::string url, std::int64_t floor) {
  core::ActivityItem it;
  it.Kind = std::move(kind);
  it.Title = std::move(title);
  it.Text = std::move(text);
  it.URL = std::move(url);
  it.Floor = floor;
  return it;
}

TEST(ActivityLinesTest, TabBarMarksExactlyTheCurrentTab) {
  App a = activityApp({});
  const auto lines = a.activityLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "  \x1b[90m 1 主题 \x1b[0m \x1b[7m 2 回帖 \x1b[0m \x1b[90m 3 收藏 \x1b[0m \x1b[90m 4 通知 \x1b[0m ");
  EXPECT_EQ(lines[1], kEmpty);
  for (const ActivityTab& t : activityTabs) {
    a.activityTab = std::string(t.key);
    const std::string bar = a.activityLines()[0];
    std::size_t marks = 0;
    // Counting the marks is needed because the search below would still succeed if a second tab
    // were marked as well. The search goes on from p + 1 so that it does not find the same mark
    // again.
    for (std::size_t p = bar.find("\x1b[7m"); p != std::string::npos; p = bar.find("\x1b[7m", p + 1)) ++marks;
    EXPECT_EQ(marks, 1u) << t.key;
    EXPECT_NE(bar.find("\x1b[7m " + std::string(t.digit) + " " + std::string(t.label)), std::string::npos);
  }
}

TEST(ActivityLinesTest, EntriesWithAndWithoutTextAndLink) {
  App a = activityApp({item("主题", "标题一", "", "", 0), item("回帖", "标题二", "", "/topic/101?floor=2", 2)});
  const auto lines = a.activityLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "  [主题] 标题一");
  EXPECT_EQ(lines[2], "  [回帖 · #2] 标题二");
  EXPECT_EQ(lines[3], "\x1b[90m      " + hyperlinked(kOrigin + "/topic/101?floor=2") + "\x1b[0m");
  EXPECT_EQ(a.itemStarts, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(a.itemEnds, (std::vector<std::int64_t>{2, 4}));
}

TEST(ActivityLinesTest, SelectedEntryIsReverseOnAllItsLines) {
  App a = activityApp({item("回帖", "标题", "正文 /topic/7 见此", "https://x.test/t", 0)});
  a.sel = 0;
  const auto lines = a.activityLines();
  ASSERT_EQ(lines.size(), 4u);
  // The grey body keeps its colour and links; after its reset reverse video goes on to the end.
  const std::string text = "\x1b[90m      正文 " + hyperlinked(kOrigin + "/topic/7") + " 见此\x1b[0m\x1b[7m";
  const std::string url = "\x1b[90m      " + hyperlinked("https://x.test/t") + "\x1b[0m\x1b[7m";
  EXPECT_EQ(lines[1], "\x1b[7m" + padRunes("  [回帖] 标题", 76) + "\x1b[0m");
  // The padding counts cells on the screen and not bytes, so the colour and link escapes inside
  // the text take no room and the bar still ends at cell 76.
  EXPECT_EQ(lines[2], "\x1b[7m" + padRunes(text, 76) + "\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[7m" + padRunes(url, 76) + "\x1b[0m");
  EXPECT_EQ(cellWidth(lines[2]), 76);
}

// Both the empty line and the one of blanks go, so four lines of text give two. Message bodies
// differ: they keep a blank line in the middle.
TEST(ActivityLinesTest, BlankTextLinesAreDropped) {
  App a = activityApp({item("收藏", "标题", "第一段\n\n  \n第二段", "", 0)});
  const auto lines = a.activityLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "\x1b[90m      第一段\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[90m      第二段\x1b[0m");
}

TEST(ActivityLinesTest, TitleIsClippedAfterTheMeta) {
  App a = activityApp({item("通知", std::string(100, 'x'), "", "", 15)});
  // c = 76; meta "通知 · #15" is 10 cells; the title gets 60.
  EXPECT_EQ(a.activityLines()[1], "  [通知 · #15] " + std::string(59, 'x') + "…");
}

// As with activityApp(), sel is -1 so that no message is reversed until a test selects one.
App messagesApp(std::vector<core::Message> ms) {
  App a = sizedApp(80, 24);
  a.view = View::messages;
  a.messages = std::move(ms);
  a.sel = -1;
  return a;
}

core::Message message(std::string from, std::string uid, std::string content, bool unread, std::string label) {
  core::Message m;
  m.From = std::move(from);
  m.FromUID = std::move(uid);
  m.Content = std::move(content);
  m.Unread = unread;
  m.CreatedLabel = std::move(label);
  return m;
}

// A sender of blanks only counts as unknown and is shown as 未知用户. An empty UID or time label is
// left out together with its separator.
TEST(MessageLinesTest, HeadsBodiesAndRanges) {
  App a = messagesApp({message("alice", "1001", "你好\n\n再见", false, "昨天 10:00"), message("  ", "", "x", true, "")});
  const auto lines = a.messageLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "\x1b[1m  私信\x1b[0m");
  EXPECT_EQ(lines[1], "  alice · UID 1001 · 昨天 10:00");
  EXPECT_EQ(lines[2], "\x1b[90m    你好\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[90m    \x1b[0m");  // the blank line in the middle stays
  EXPECT_EQ(lines[4], "\x1b[90m    再见\x1b[0m");
  EXPECT_EQ(lines[5], "\x1b[32m● \x1b[0m未知用户");
  EXPECT_EQ(lines[6], "\x1b[90m    x\x1b[0m");
  EXPECT_EQ(a.messageStarts, (std::vector<std::int64_t>{1, 5}));
  EXPECT_EQ(a.messageEnds, (std::vector<std::int64_t>{5, 7}));
}

TEST(MessageLinesTest, SelectedMessageIsReverseOnAllItsLines) {
  App a = messagesApp({message("bob", "", "一\n二", false, ""), message("amy", "", "三", true, "")});
  a.sel = 0;
  auto lines = a.messageLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "\x1b[7m" + padRunes("  bob", 76) + "\x1b[0m");
  EXPECT_EQ(lines[2], "\x1b[7m" + padRunes("\x1b[90m    一\x1b[0m\x1b[7m", 76) + "\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[7m" + padRunes("\x1b[90m    二\x1b[0m\x1b[7m", 76) + "\x1b[0m");
  EXPECT_EQ(lines[4], "\x1b[32m● \x1b[0mamy");  // the others are as they were
  EXPECT_EQ(lines[5], "\x1b[90m    三\x1b[0m");
  // An unread one: the green dot keeps its colour, and the reverse video goes on after it.
  a.sel = 1;
  lines = a.messageLines();
  EXPECT_EQ(lines[4], "\x1b[7m" + padRunes("\x1b[32m● \x1b[0m\x1b[7mamy", 76) + "\x1b[0m");
  // With the selection gone the row is plain again. Two blanks stand where an unread message has
  // its dot, which keeps the names in one column.
  EXPECT_EQ(lines[1], "  bob");
}

// Counts the reversed cells from the left edge up to the first that is not. When this and the
// count over the whole row are both 76, the bar has no gap and nothing beyond it is reversed.
std::size_t reversedPrefix(const std::vector<bool>& cells) {
  std::size_t n = 0;
  while (n < cells.size() && cells[n]) ++n;
  return n;
}

// In the frame as a terminal draws it, every cell of every line of the selected item is in
// reverse video, up to the last of its 76 cells (80 columns); nothing else is.
TEST(SelectionInTheFrame, UnreadMessageAndActivityEntry) {
  App m = messagesApp({message("alice", "1001", "第一行\n第二行", true, "昨天"), message("bob", "", "x", false, "")});
  m.sel = 0;
  auto rows = frameRows(testing::frameOf(m));
  for (int r : {3, 4, 5}) {
    const auto cells = testing::reverseCells(rows.at(r));
    EXPECT_EQ(reversedPrefix(cells), 76u) << "row " << r;
    EXPECT_EQ(std::count(cells.begin(), cells.end(), true), 76) << "row " << r;
  }
  for (int r : {2, 6, 7}) {
    const auto cells = testing::reverseCells(rows.at(r));
    EXPECT_EQ(std::count(cells.begin(), cells.end(), true), 0) << "row " << r;
  }

  App a = activityApp({item("回帖", "标题", "正文 /topic/7 见此\n第二行", "https://x.test/t", 3),
                       item("主题", "别的", "", "", 0)});
  a.sel = 0;
  rows = frameRows(testing::frameOf(a));
  // Four rows here: the title, two lines of text and the link. The next entry follows in row 7.
  for (int r : {3, 4, 5, 6}) {
    const auto cells = testing::reverseCells(rows.at(r));
    EXPECT_EQ(reversedPrefix(cells), 76u) << "row " << r;
    EXPECT_EQ(std::count(cells.begin(), cells.end(), true), 76) << "row " << r;
  }
  const auto other = testing::reverseCells(rows.at(7));
  EXPECT_EQ(std::count(other.begin(), other.end(), true), 0);
}

TEST(MessageLinesTest, EmptyListAndRangesRebuiltEachTime) {
  App a = messagesApp({message("a", "", "x", false, "")});
  // Called for its side effect: it fills the ranges that the second call has to empty. Ranges left
  // over would point at lines that are no longer there.
  a.messageLines();
  a.messages.clear();
  const auto lines = a.messageLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"\x1b[1m  私信\x1b[0m", kEmpty}));
  EXPECT_TRUE(a.messageStarts.empty());
  EXPECT_TRUE(a.messageEnds.empty());
}

// The width is the screen's less 4, but at least 20: a screen of 10 columns would give 6 and gets
// 20.
TEST(ContentWidthTest, NeverBelowTwenty) {
  App a = sizedApp(80, 24);
  EXPECT_EQ(a.contentWidth(), 76);
  a.width = 40;
  EXPECT_EQ(a.contentWidth(), 36);
  a.width = 10;
  EXPECT_EQ(a.contentWidth(), 20);
}

TEST(RelTimeTest, AgesAndTheDateForm) {
  core::Time now;
  now.sec = 1700000000;
  now.nsec = 500;
  now.set = true;
  struct Case {
    std::int64_t ago;
    std::string want;
  };
  // Ages are rounded down: 5400 seconds are an hour and a half and read as 1小时前. A time in the
  // future, here by an hour, reads as 刚刚.
  const Case cases[] = {
      {0, "刚刚"},           {59, "刚刚"},           {-3600, "刚刚"},        {60, "1分钟前"},
      {61, "1分钟前"},       {3599, "59分钟前"},     {3600, "1小时前"},      {5400, "1小时前"},
      {86340, "23小时前"},   {86399, "23小时前"},
  };
  for (const Case& c : cases) {
    core::Time t = now;
    t.sec -= c.ago;
    EXPECT_EQ(relTimeAt(t, now), c.want) << c.ago;
  }
  // A default Time has set == false and gives an empty label, not a date in 1970.
  EXPECT_EQ(relTimeAt(core::Time{}, now), "");

  // 1700000000 is 2023-11-14 22:13:20 UTC; the date is written in the zone that t carries.
  core::Time t = now;
  t.sec = 1700000000 - 25 * 3600;  // 2023-11-13 21:13:20 UTC
  t.offset = 0;
  EXPECT_EQ(relTimeAt(t, now), "11-13 21:13");
  // Eight hours on from 21:13 is 05:13 of the next day, so the offset has to be applied before the
  // day is worked out.
  t.offset = 8 * 3600;
  EXPECT_EQ(relTimeAt(t, now), "11-14 05:13");
  // The date form begins here: 86399 seconds still read as 23小时前. Five hours back from 22:13 on
  // the 13th is 17:13.
  t.sec = 1700000000 - 86400;  // exactly 24 hours
  t.offset = -5 * 3600;
  EXPECT_EQ(relTimeAt(t, now), "11-13 17:13");
  t.sec = 946684800 + 3 * 60;  // 2000-01-01 00:03 UTC
  t.offset = 0;
  EXPECT_EQ(relTimeAt(t, now), "01-01 00:03");
  // The extremes of a page timestamp: no overflow, and the proleptic calendar's date.
  t.sec = std::numeric_limits<std::int64_t>::min();  // -292277022657-01-27 08:29:52 UTC
  EXPECT_EQ(relTimeAt(t, now), "01-27 08:29");
  t.offset = -14 * 3600;
  EXPECT_EQ(relTimeAt(t, now), "01-27 08:29");  // the zone would run past the earliest time
  t.offset = 0;
  t.sec = -86400;  // before 1970
  EXPECT_EQ(relTimeAt(t, now), "12-31 00:00");
}

TEST(RelTimeTest, UsesTheClock) {
  core::Time t;
  t.set = true;
  // The extra 30 seconds put the age safely inside its hour: the label stays the same until nearly
  // an hour more has passed, so the time the test itself takes does not matter.
  t.sec = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() - 2 * 3600 - 30;
  EXPECT_EQ(relTime(t), "2小时前");
  EXPECT_EQ(relTime(core::Time{}), "");
}

}  // namespace
}  // namespace quorvan::app
