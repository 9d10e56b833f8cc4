/*
 * Checks the rendered frame row by row: header, content with its scrollbar column, status with the
 * position, and key hints. Most tests build an App of a given size, set its state directly, render
 * through frameOf and look rows up by their 1-based screen number. Rendering also updates the App,
 * storing the line count and clamping the scroll, so checks on those fields come after a frame.
 * The rest call the helpers for the scrollbar, the hints, the help page and the titles directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "frame_rows.h"
#include "term/layout.h"

namespace quorvan::app {

using term::cellWidth;
using term::clipRunes;
using term::padRunes;
using term::spaces;
using term::stripANSI;

namespace {

using testing::frameRows;
using testing::sizedApp;
using testing::topicRec;

// Colour codes are part of both cells, so a comparison with them checks the colour as well as the
// glyph.
const std::string kBar = "\x1b[90m│\x1b[0m";
const std::string kThumb = "\x1b[32m█\x1b[0m";

// The list renders as n + 1 lines, one more than its topics: 3 topics give 4 lines and 129 give
// 130.
App listOf(int n, std::int64_t width, std::int64_t height) {
  App a = sizedApp(width, height);
  for (int i = 0; i < n; ++i) a.topics.push_back(topicRec(std::to_string(i), "主题 " + std::to_string(i), "bob", "分享", i));
  return a;
}

// The last cell of a content row: the scrollbar cell before the erase sequence.
std::string barCell(const std::string& row) {
  const std::string body = row.substr(0, row.size() - 3);  // drop "\x1b[K"
  // Both coloured cells end in the same reset sequence, so they are matched whole. Only a plain
  // cell, a space in these tests, is returned as its last byte.
  if (body.ends_with(kThumb)) return kThumb;
  if (body.ends_with(kBar)) return kBar;
  return body.substr(body.size() - 1);
}

// The thumb covers rows first up to but not including after, and an empty range means no
// scrollbar. The figures fit a length of rows * rows / lines rounded down, at least 1: 21 * 21 /
// 130 gives 3, and 7 * 7 / 1000 is raised to 1. At the largest scroll, 130 - 21 = 109, the thumb
// ends on the last row, and a scroll of 500 gives the same place.
TEST(ScrollbarForTest, ThumbSizeAndPlace) {
  struct Case {
    std::int64_t rows, lines, scroll, first, after;
  };
  const Case cases[] = {
      {21, 130, 0, 0, 3},    {21, 130, 109, 18, 21}, {21, 130, 54, 8, 11}, {21, 21, 0, 0, 0},
      {21, 5, 0, 0, 0},      {7, 1000, 0, 0, 1},     {7, 1000, 993, 6, 7}, {3, 4, 1, 1, 3},
      {21, 130, 500, 18, 21},
  };
  for (const Case& c : cases) {
    const auto [first, after] = scrollbarFor(c.rows, c.lines, c.scroll);
    EXPECT_EQ(first, c.first) << c.rows << " " << c.lines << " " << c.scroll;
    EXPECT_EQ(after, c.after) << c.rows << " " << c.lines << " " << c.scroll;
  }
}

TEST(FrameTest, LayoutAt80x24) {
  App a = listOf(3, 80, 24);
  a.setStatus("已加载");
  const std::string f = testing::frameOf(a);
  ASSERT_TRUE(f.starts_with("\x1b[H\x1b[2J"));
  const auto rows = frameRows(f);
  // The size is asserted first because the at() calls below throw for a row that is not there.
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows.begin()->first, 1);
  EXPECT_EQ(rows.rbegin()->first, 24);
  EXPECT_EQ(rows.at(1), "\x1b[1m\x1b[36m" + padRunes(" quorvan · 全部板块 第 1 页", 79) + "\x1b[0m\x1b[K");
  for (int r = 2; r <= 22; ++r) {
    // The last column stays unused: 78 cells of content and one scrollbar cell make 79 of 80.
    // Escape sequences add nothing to the width.
    EXPECT_EQ(cellWidth(rows.at(r)), 79) << r;
    EXPECT_EQ(barCell(rows.at(r)), " ") << r;  // 4 lines on 21 rows: no scrollbar
  }
  // Row 1 is the header, so line i of the list is on row i + 2 while the scroll is 0.
  EXPECT_EQ(rows.at(3), padRunes(a.topicLines()[1], 78) + " \x1b[K");
  EXPECT_EQ(rows.at(10), spaces(78) + " \x1b[K");  // blank rows below the lines
  // The position is the last line in view over the total. Here all 4 lines fit on the 21 content
  // rows, so it reads 4/4.
  EXPECT_EQ(rows.at(23), "\x1b[90m" + padRunes(" 已加载 4/4", 79) + "\x1b[0m\x1b[K");
  EXPECT_EQ(rows.at(24), "\x1b[7m" + padRunes(" " + fitHints(a.helpText(), 78), 79) + "\x1b[0m\x1b[K");
  EXPECT_EQ(a.lineCount, 4);
}

TEST(FrameTest, LayoutAtTheMinimum40x10) {
  App a = listOf(20, 40, 10);
  const auto rows = frameRows(testing::frameOf(a));
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(a.viewportHeight(), 7);
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(cellWidth(rows.at(r)), 39) << r;
  EXPECT_EQ(barCell(rows.at(2)), kThumb);  // 21 lines on 7 rows: thumb 2 rows at the top
  EXPECT_EQ(barCell(rows.at(3)), kThumb);
  EXPECT_EQ(barCell(rows.at(4)), kBar);
  // An empty status still leaves its leading space, and the position brings its own, hence two
  // spaces.
  EXPECT_EQ(stripANSI(rows.at(9)), padRunes("  7/21", 39));
  // Whole hints are dropped to fit the row; help and quit stay.
  EXPECT_EQ(stripANSI(rows.at(10)), padRunes(" j/k 选择 · o 打开 · ? 帮助 · q 退出", 39));
}

TEST(TitlesTest, HintsDropWholeHintsFromTheEndButKeepHelpAndQuit) {
  const std::string list = "j/k 选择 · o 打开 · g 板块 · ? 帮助 · h/l 翻页 · t 发帖 · q 退出";
  struct Case {
    int room;
    std::string want;
  };
  // Going down the table, hints are lost from the right, passing over help and quit. The list kept
  // at 44 is exactly 44 cells wide, counting the middle dot as one cell, so it also checks that a
  // list as wide as the room is kept.
  const Case cases[] = {
      {200, list},
      {static_cast<int>(cellWidth(list)), list},
      {static_cast<int>(cellWidth(list)) - 1, "j/k 选择 · o 打开 · g 板块 · ? 帮助 · h/l 翻页 · q 退出"},
      {44, "j/k 选择 · o 打开 · g 板块 · ? 帮助 · q 退出"},
      {40, "j/k 选择 · o 打开 · ? 帮助 · q 退出"},
      {30, "j/k 选择 · ? 帮助 · q 退出"},
      {10, "? 帮助 · q 退出"},  // too narrow even so: the row clips what stays
  };
  for (const Case& c : cases) EXPECT_EQ(fitHints(list, c.room), c.want) << c.room;
  // At every width the frame's hint row ends with the quit key.
  for (int width : {120, 100, 90, 80, 60, 40}) {
    App a = listOf(3, width, 24);
    const std::string row = stripANSI(frameRows(testing::frameOf(a)).at(24));
    EXPECT_NE(row.find("? 帮助"), std::string::npos) << width;
    EXPECT_NE(row.find("q 退出"), std::string::npos) << width;
    // An ellipsis would mean that the row was clipped in the middle of a hint instead of losing
    // whole ones.
    EXPECT_EQ(row.find("…"), std::string::npos) << width;
  }
}

TEST(FrameTest, ScrollbarAndPositionOn130Lines) {
  App a = listOf(129, 80, 24);
  auto rows = frameRows(testing::frameOf(a));
  EXPECT_EQ(a.lineCount, 130);
  // Content starts on row 2, so the three thumb cells at offsets 0 to 2 are rows 2 to 4.
  for (int r = 2; r <= 22; ++r) EXPECT_EQ(barCell(rows.at(r)), r <= 4 ? kThumb : kBar) << r;
  EXPECT_TRUE(stripANSI(rows.at(23)).starts_with("  21/130 "));

  a.scrollBottom();
  EXPECT_EQ(a.scroll, 109);
  rows = frameRows(testing::frameOf(a));
  // At scroll 109 the thumb has offsets 18 to 20, which are rows 20 to 22.
  for (int r = 2; r <= 22; ++r) EXPECT_EQ(barCell(rows.at(r)), r >= 20 ? kThumb : kBar) << r;
  EXPECT_TRUE(stripANSI(rows.at(23)).starts_with("  130/130 "));
  EXPECT_EQ(rows.at(22), padRunes(a.topicLines()[129], 78) + kThumb + "\x1b[K");
}

TEST(FrameTest, ClampsAScrollSetWithoutClamping) {
  App a = listOf(129, 80, 24);
  a.scroll = 5000;
  // The frame's text is dropped on purpose; the call is made for its side effect of clamping the
  // scroll.
  testing::frameOf(a);
  EXPECT_EQ(a.scroll, 109);
  // Three topics make 4 lines, fewer than the 21 rows, so the largest scroll left is 0.
  a.topics.resize(3);  // the list became shorter than the screen
  testing::frameOf(a);
  EXPECT_EQ(a.scroll, 0);
}

TEST(FrameTest, StatusIsClippedSoThePositionAlwaysFits) {
  App a = listOf(3, 40, 10);
  a.setStatus(std::string(100, 'x'));
  const std::string row = stripANSI(frameRows(testing::frameOf(a)).at(9));
  EXPECT_EQ(cellWidth(row), 39);
  EXPECT_TRUE(row.ends_with("… 4/4" + spaces(1))) << row;
  // The status gets 33 cells, ellipsis included. With the leading space, the 4 cells of " 4/4" and
  // the closing space that makes 39, one less than the window.
  EXPECT_EQ(row, " " + clipRunes(std::string(100, 'x'), 40 - 3 - 4) + " 4/4 ");
}

TEST(FrameTest, HeaderTitles) {
  struct Case {
    View view;
    ListKind listKind;
    std::string forumName, category, title;
    std::int64_t page;
    bool loading;
    std::string want;
  };
  // A category of only white space counts as missing, like an empty one, and a forum list without
  // a name falls back to a general title. The loading mark comes after everything else, in lists
  // and topics alike.
  const Case cases[] = {
      {View::topics, ListKind::latest, "", "", "", 1, false, " quorvan · 全部板块 第 1 页"},
      {View::topics, ListKind::featured, "", "", "", 3, false, " quorvan · 精华帖 第 3 页"},
      {View::topics, ListKind::footprints, "", "", "", 2, false, " quorvan · 足迹 第 2 页"},
      {View::topics, ListKind::forum, "", "", "", 1, false, " quorvan · 板块主题 第 1 页"},
      {View::topics, ListKind::forum, "技术交流", "", "", 1, false, " quorvan · 板块 · 技术交流 第 1 页"},
      {View::topics, ListKind::latest, "", "", "", 1, true, " quorvan · 全部板块 第 1 页  [加载中…]"},
      {View::topic, ListKind::latest, "", " \t", "标题", 1, false, " quorvan · [未知板块] 标题"},
      {View::topic, ListKind::latest, "", "", "标题", 1, false, " quorvan · [未知板块] 标题"},
      {View::topic, ListKind::latest, "", "开发", "标题", 1, true, " quorvan · [开发] 标题  [加载中…]"},
      {View::help, ListKind::latest, "", "", "", 1, false, " quorvan · 全部快捷键"},
      {View::messages, ListKind::latest, "", "", "", 1, false, " quorvan · 私信"},
      {View::activity, ListKind::latest, "", "", "", 1, false, " quorvan · 我的通知"},
  };
  for (const Case& c : cases) {
    App a = sizedApp(120, 24);
    a.view = c.view;
    a.listKind = c.listKind;
    a.forumName = c.forumName;
    a.topic.Category = c.category;
    a.topic.Title = c.title;
    a.page = c.page;
    a.loading = c.loading;
    EXPECT_EQ(frameRows(testing::frameOf(a)).at(1), "\x1b[1m\x1b[36m" + padRunes(c.want, 119) + "\x1b[0m\x1b[K") << c.view;
  }
}

TEST(FrameTest, ActivityHeaderNamesTheTab) {
  App a = sizedApp(80, 24);
  a.view = View::activity;
  // The table above leaves the tab at its default and gets 我的通知, so this sets another one to show
  // that the title follows the field.
  a.activityTab = "favorites";
  EXPECT_EQ(stripANSI(frameRows(testing::frameOf(a)).at(1)), padRunes(" quorvan · 我的收藏", 79));
}

TEST(FrameTest, TopicTitleInTheHeaderLeavesRoomForTheRest) {
  App a = sizedApp(40, 10);
  a.view = View::topic;
  a.topic.Category = "开发";
  a.topic.Title = "一个很长很长的标题";
  // 40 - 4 - 34 = 2 cells: one character would not fit with the ellipsis.
  EXPECT_EQ(stripANSI(frameRows(testing::frameOf(a)).at(1)), padRunes(" quorvan · [开发] …", 39));
  a.width = 36;  // no room at all: none of the title
  EXPECT_EQ(stripANSI(frameRows(testing::frameOf(a)).at(1)), padRunes(" quorvan · [开发] ", 35));
}

TEST(FrameTest, NothingIsDrawnWithoutAWidth) {
  App a = listOf(3, 0, 24);
  int writes = 0;
  // Counting writes shows that render skips the call altogether instead of writing an empty
  // string.
  a.term.write = [&](std::string_view) { ++writes; };
  EXPECT_EQ(testing::frameOf(a), "");
  a.render();
  EXPECT_EQ(writes, 0);
}

TEST(FrameTest, RenderWritesTheFrameInOneWrite) {
  App a = listOf(3, 80, 24);
  std::vector<std::string> writes;
  a.term.write = [&](std::string_view s) { writes.emplace_back(s); };
  a.render();
  ASSERT_EQ(writes.size(), 1u);
  // This is the first render, so it writes the whole frame; later ones write only what changed.
  // The synchronized-update marks must be in the same write as the frame.
  EXPECT_EQ(writes[0], testing::synced(testing::frameOf(a)));
}

// The view is set before each comparison because buildLines chooses by it, while the builders are
// called directly.
TEST(FrameTest, BuildLinesPicksTheViewsBuilder) {
  App a = listOf(2, 80, 24);
  EXPECT_EQ(a.buildLines(), a.topicLines());
  a.view = View::help;
  EXPECT_EQ(a.buildLines(), a.helpLines());
  a.view = View::topic;
  EXPECT_EQ(a.buildLines(), a.postLines());
  a.view = View::messages;
  EXPECT_EQ(a.buildLines(), a.messageLines());
  a.view = View::activity;
  EXPECT_EQ(a.buildLines(), a.activityLines());
}

TEST(HelpTest, FiftyFiveLinesInSections) {
  App a;
  const auto lines = a.helpLines();
  ASSERT_EQ(lines.size(), 55u);
  // The header names the page; the rows begin with the first section.
  EXPECT_EQ(lines[0], "\x1b[1m  通用\x1b[0m");
  EXPECT_EQ(lines[1], "    j / k 或 ↑ / ↓     选择条目；详情中跳到下一楼 / 上一楼");
  EXPECT_EQ(lines[8], "    /                  在主题、私信、动态和本页中查找；在主题列表中搜索站点和本地存储");
  EXPECT_EQ(lines[9], "    n / N              查找时：下一处 / 上一处（此时 n 不打开我的动态），Esc 结束查找");
  EXPECT_EQ(lines[10], "    G                  滚动到底部");
  EXPECT_EQ(lines[11], "    q / Ctrl+C         退出");
  EXPECT_EQ(lines[12], "    Ctrl+L             重绘整个屏幕");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "\x1b[1m  主题列表\x1b[0m");
  EXPECT_EQ(lines[23], "    s                  发私信（私信列表中回复所选私信）");
  EXPECT_EQ(lines[24], "    y                  复制当前主题链接");
  EXPECT_EQ(lines[25], "    w                  在浏览器中打开当前主题链接");
  EXPECT_EQ(lines[27], "\x1b[1m  主题详情\x1b[0m");
  EXPECT_EQ(lines[34], "    w                  在浏览器中打开当前楼层链接");
  EXPECT_EQ(lines[35], "    i                  显示 / 隐藏帖子中的图片");
  EXPECT_EQ(lines[36], "");
  EXPECT_EQ(lines[37], "\x1b[1m  编辑器\x1b[0m");
  EXPECT_EQ(lines[42], "    Ctrl+O             在自己的编辑器中编辑（$VISUAL / $EDITOR / vi）");
  EXPECT_EQ(lines[46], "");
  EXPECT_EQ(lines[47], "\x1b[1m  我的动态\x1b[0m");
  EXPECT_EQ(lines[48], "    1 / 2 / 3 / 4      我的主题 / 回帖 / 收藏 / 通知");
  EXPECT_EQ(lines[49], "");
  EXPECT_EQ(lines[50], "\x1b[1m  鼠标\x1b[0m");
  EXPECT_EQ(lines[51], "    单击               选择条目；单击已选条目打开；单击楼层标题选择该楼层；在选择器中选取");
  EXPECT_EQ(lines[52], "    滚轮               向上 / 向下滚动内容");
  EXPECT_EQ(lines[53], "    Shift+拖动         终端自身的文本选择与复制（按住 Shift）");
  EXPECT_EQ(lines[54], "");
}

// The key column is 19 cells wide whatever its characters take (the arrows one cell, 或 two):
// every row's text starts in the same column.
TEST(HelpTest, EveryRowsTextStartsInTheSameColumn) {
  int rows = 0;
  for (const std::string& line : App().helpLines()) {
    if (!line.starts_with("    ")) continue;
    // A key label may hold single spaces, as in "j / k", so the first double space after the
    // indent marks its end. A label with two spaces in a row would break this search.
    const std::size_t text = line.find_first_not_of(' ', line.find("  ", 4));
    // Four cells of indent and the 19 of the key column make 23.
    EXPECT_EQ(term::cellWidth(line.substr(0, text)), 23) << line;
    ++rows;
  }
  // Of the 55 lines, 6 are section headings and 6 are blank, which leaves 43 rows with a key.
  EXPECT_EQ(rows, 43);
}

TEST(HelpTest, HelpViewFrame) {
  App a = sizedApp(80, 24);
  a.view = View::help;
  const auto rows = frameRows(testing::frameOf(a));
  EXPECT_EQ(a.lineCount, 55);
  // No status is set, and the first 21 of the 55 lines are in view.
  EXPECT_TRUE(stripANSI(rows.at(23)).starts_with("  21/55 "));
  EXPECT_EQ(stripANSI(rows.at(24)), padRunes(" j/k 或 u/d 滚动 · ? / b / Esc 返回 · q 退出", 79));
}

TEST(TitlesTest, HelpTextByView) {
  // The order of the hints is also their rank, since fitHints drops from the end: in a narrow
  // topic list w 网页 goes first, then c 签到.
  const std::pair<View, std::string> cases[] = {
      {View::topics, "j/k 选择 · o 打开 · g 板块 · ? 帮助 · / 搜索 · h/l 翻页 · t 发帖 · e 精华 · z 足迹 · c 签到 · w 网页 · q 退出"},
      {View::topic, "j/k 跳楼 · u/d 滚动 · ? 帮助 · / 查找 · f 指定楼层 · a 回复 · w 网页 · b 返回 · q 退出"},
      {View::activity, "1主题 2回帖 3收藏 4通知 · ? 帮助 · j/k 选择 · o 打开 · r 刷新 · b 返回 · w 网页 · q 退出"},
      {View::messages, "j/k 选择 · o 查看 · ? 帮助 · s 发私信 · r 刷新 · b 返回 · q 退出"},
      {View::help, "j/k 或 u/d 滚动 · ? / b / Esc 返回 · q 退出"},
  };
  for (const auto& [view, want] : cases) {
    App a;
    a.view = view;
    EXPECT_EQ(a.helpText(), want) << view;
  }
}

TEST(TitlesTest, ActivityTabTitleAndValueOr) {
  EXPECT_EQ(activityTabTitle("topics"), "主题");
  EXPECT_EQ(activityTabTitle("replies"), "回帖");
  EXPECT_EQ(activityTabTitle("favorites"), "收藏");
  EXPECT_EQ(activityTabTitle("notifications"), "通知");
  EXPECT_EQ(activityTabTitle(""), "通知");
  // Names match by exact case, and any other name tested falls back to the notifications title.
  EXPECT_EQ(activityTabTitle("Topics"), "通知");
  EXPECT_EQ(valueOr("开发", "未知"), "开发");
  // Only a wholly blank value is replaced; spaces around real text are returned untouched.
  EXPECT_EQ(valueOr(" a ", "未知"), " a ");
  EXPECT_EQ(valueOr("", "未知"), "未知");
  EXPECT_EQ(valueOr(" \t\n", "未知"), "未知");
  EXPECT_EQ(valueOr("\u3000", "未知"), "未知");  // the ideographic space is white space too
}

}  // namespace
}  // namespace quorvan::app
