// The key map on a state built in memory, with a demo client behind the keys that load.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "scoped_path.h"
#include "support/demo_app.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::testApp;
using testing::topicNamed;

class Keys : public testing::DemoAppTest {
 protected:
  void withTopics(int n) {
    a.topics.clear();
    for (int i = 0; i < n; ++i) a.topics.push_back(topicNamed(std::to_string(i + 1), "t" + std::to_string(i)));
    a.render();
  }
  bool press(std::string_view burst) { return a.handleInput(ctx, burst); }
};

TEST_F(Keys, QuitKeys) {
  for (std::string_view k : {"q", "Q", "\x03"}) EXPECT_TRUE(press(k)) << k;
  EXPECT_FALSE(press("x"));
  a.openHelp();
  for (std::string_view k : {"q", "Q", "\x03"}) EXPECT_TRUE(press(k)) << k;
}

TEST_F(Keys, SelectionWrapsAndStaysVisible) {
  withTopics(50);  // 21 content rows at 80x24
  press("k");
  EXPECT_EQ(a.sel, 49);
  EXPECT_EQ(a.scroll, 30);  // line 50 is the last row
  press("j");
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.scroll, 1);  // line 1 at the top
  press("jjj");
  EXPECT_EQ(a.sel, 3);
  press("\x1b[B\x1b[B\x1b[A");
  EXPECT_EQ(a.sel, 4);
}

TEST_F(Keys, EmptyListAndDigitsOutsideActivityDoNothing) {
  withTopics(0);
  press("jk");
  EXPECT_EQ(a.sel, 0);
  a.status = "keep";
  press("1234");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.status, "keep");
}

TEST_F(Keys, DigitsSwitchActivityTabs) {
  a.loadActivity(ctx, "topics");
  const std::pair<std::string_view, std::string_view> tabs[] = {
      {"2", "replies"}, {"3", "favorites"}, {"4", "notifications"}, {"1", "topics"}};
  for (auto [digit, key] : tabs) {
    press(digit);
    EXPECT_EQ(a.activityTab, key);
    EXPECT_EQ(a.view, View::activity);
  }
}

TEST_F(Keys, PageKeysScrollByTheViewport) {
  withTopics(100);
  press("\x1b[6~");
  EXPECT_EQ(a.scroll, 21);
  EXPECT_EQ(a.sel, 0);
  press("\x1b[6~\x1b[5~");
  EXPECT_EQ(a.scroll, 21);
  fake.rows = 10;  // the smallest screen: 7 content rows
  a.refreshSize();
  a.render();
  press("\x1b[5~");
  EXPECT_EQ(a.scroll, 14);
}

TEST_F(Keys, ScrollKeys) {
  withTopics(100);
  press("d");
  EXPECT_EQ(a.scroll, 3);
  press("u");
  EXPECT_EQ(a.scroll, 0);
  press("G");
  EXPECT_EQ(a.scroll, 101 - 21);
}

TEST_F(Keys, WheelReportsScrollWithoutMovingTheSelection) {
  withTopics(100);
  press("\x1b[<65;10;5M");
  EXPECT_EQ(a.scroll, 3);
  press("\x1b[<64;10;5M\x1b[<64;10;5M");  // handled whole: one step only
  EXPECT_EQ(a.scroll, 0);
  EXPECT_EQ(a.sel, 0);
}

// Clicks are in mouse_test.cpp; what is neither a click nor the wheel does nothing, whole.
TEST_F(Keys, MouseReportsThatAreNotWheelAreTakenWhole) {
  EXPECT_FALSE(a.handleMouse("\x1b[<x;1;5M"));  // button not a number
  const std::string_view notWheel[] = {
      "\x1b[<0;10;5m",   // a release
      "\x1b[<64;10;5m",  // a release is no wheel report
      "\x1b[<2;300;41M",  // right click far out
      "\x1b[<32;10;5M",  // a drag
  };
  withTopics(5);
  a.status = "keep";
  for (std::string_view r : notWheel) {
    EXPECT_FALSE(a.handleMouse(r)) << r;
    press(r);  // none of its letters ("M", "m") reaches the key map
    EXPECT_EQ(a.view, View::topics) << r;
    EXPECT_EQ(a.status, "keep") << r;
  }
  press("\x1b[<0;10;5mj");
  EXPECT_EQ(a.sel, 1);
}

TEST_F(Keys, HelpOpensAndClosesToTheSameSpot) {
  withTopics(50);
  a.sel = 30;
  a.scroll = 12;
  for (std::string_view close : {"b", "?", "\x1b", "B"}) {
    press("?");
    EXPECT_EQ(a.view, View::help);
    EXPECT_EQ(a.sel, 0);
    EXPECT_EQ(a.scroll, 0);
    EXPECT_EQ(a.status, "全部快捷键 · ? / b / Esc 返回");
    press(close);
    EXPECT_EQ(a.view, View::topics) << close;
    EXPECT_EQ(a.sel, 30);
    EXPECT_EQ(a.scroll, 12);
    EXPECT_EQ(a.status, "已返回");
  }
}

TEST_F(Keys, HelpScrollsLineByLine) {
  fake.rows = 10;  // 47 help lines on 7 rows
  a.refreshSize();
  press("?");
  a.render();
  press("jjd");
  EXPECT_EQ(a.scroll, 3);
  press("k\x1b[A");
  EXPECT_EQ(a.scroll, 1);
  press("\x1b[6~");  // the "~" is an ignored byte here
  EXPECT_EQ(a.scroll, 8);
  press("\x1b[5~\x1b[B");
  EXPECT_EQ(a.scroll, 2);
  press("\x1b[1;5B\x1bOP\x1b[15~\x1b[");  // other sequences, whole or cut off, do nothing
  EXPECT_EQ(a.view, View::help);
  EXPECT_EQ(a.scroll, 2);
  press("\x1bj");  // Esc before a byte that starts no sequence closes the help
  EXPECT_EQ(a.view, View::topics);
}

TEST_F(Keys, ClosingHelpDropsTheRestOfTheBurst) {
  withTopics(5);
  press("?");
  press("bj");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.sel, 0);
}

TEST_F(Keys, TopicJumpsFromFloorToFloor) {
  openDemoTopic();
  ASSERT_EQ(a.view, View::topic);
  ASSERT_EQ(a.floorStarts.size(), 2u);
  press("j");
  EXPECT_EQ(a.sel, 1);
  // The screen is taller than the topic: the scroll stops at the largest offset, 0.
  EXPECT_EQ(a.scroll, 0);
  press("j");
  EXPECT_EQ(a.sel, 0);
}

TEST_F(Keys, TopicJumpPutsTheHeaderOnTheFirstRow) {
  fake.rows = 10;
  a.refreshSize();
  openDemoTopic();
  press("j");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.scroll, std::min<std::int64_t>(a.floorStarts[1], a.lineCount - a.viewportHeight()));
  press("G");
  EXPECT_EQ(a.scroll, a.lineCount - a.viewportHeight());
  press("g");
  EXPECT_EQ(a.scroll, 0);
  EXPECT_EQ(a.sel, 0);
}

// G selects the last item as g selects the first, so that j and k go on from there.
TEST_F(Keys, BottomSelectsTheLastItem) {
  fake.rows = 10;
  a.refreshSize();
  openDemoTopic();
  ASSERT_EQ(a.posts.size(), 2u);
  press("G");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.scroll, a.lineCount - a.viewportHeight());
  press("k");
  EXPECT_EQ(a.sel, 0);

  a.view = View::topics;
  withTopics(50);
  press("G");
  EXPECT_EQ(a.sel, 49);
  EXPECT_EQ(a.scroll, 51 - 7);
  press("k");
  EXPECT_EQ(a.sel, 48);

  a.sel = 0;
  withTopics(0);
  press("G");
  EXPECT_EQ(a.sel, 0);  // nothing to select
}

TEST_F(Keys, LowerGInTheListOpensTheForumFilter) {
  fake.bursts = {"\x1b"};
  press("g");
  EXPECT_EQ(a.status, "已取消");
  EXPECT_TRUE(fake.written.find("筛选板块") != std::string::npos);
}

TEST_F(Keys, PagesTurnOnlyInTheList) {
  a.loadTopics(ctx);
  press("h");
  EXPECT_EQ(a.page, 1);
  press("l");
  EXPECT_EQ(a.page, 2);
  EXPECT_EQ(a.status, "全部板块 · 第 2 页 · 已加载 3 个主题");
  press("\x1b[C\x1b[D\x1b[D");
  EXPECT_EQ(a.page, 1);
  press("m");
  press("l");
  EXPECT_EQ(a.page, 1);
}

TEST_F(Keys, ListKeysLoadTheirLists) {
  const std::tuple<std::string_view, View, std::string_view> cases[] = {
      {"e", View::topics, "精华帖 · 第 1 页 · 已加载 3 个主题"},
      {"z", View::topics, "足迹 · 第 1 页 · 已加载 3 个主题"},
      {"m", View::messages, "已加载 2 条私信"},
      {"n", View::activity, "通知 · 已加载 1 条"},
      {"c", View::activity, "签到成功（演示模式）"},
  };
  for (auto [key, view, status] : cases) {
    press(key);
    EXPECT_EQ(a.view, view) << key;
    EXPECT_EQ(a.status, status) << key;
  }
}

TEST_F(Keys, EscapeBytesWithoutASequence) {
  withTopics(5);
  press("\x1bj");  // Esc before another byte: that byte is a key of its own
  EXPECT_EQ(a.sel, 1);
  press("j\x1b[");  // Esc "[" at the end: the "[" alone is an unmapped byte
  EXPECT_EQ(a.sel, 2);
  press("\x1b[Zj");  // an unknown sequence takes three bytes and does nothing
  EXPECT_EQ(a.sel, 3);
}

// Keys with Ctrl, Shift or Alt and function keys end in bytes that are keys of the map ("C"
// checks in, "B" goes back, "O" opens, "Q" quits): each is one key that does nothing.
TEST_F(Keys, SequencesTheMapDoesNotNameDoNothing) {
  const std::string_view sequences[] = {
      "\x1b[1;5C", "\x1b[1;5D", "\x1b[1;2B", "\x1b[1;2A", "\x1b[1;3C", "\x1b[1;5H", "\x1b[1;5F",
      "\x1bOP",    "\x1bOQ",    "\x1bOR",    "\x1bOS",    "\x1b[11~",  "\x1b[12~",  "\x1b[13~",
      "\x1b[14~",  "\x1b[15~",  "\x1b[17~",  "\x1b[18~",  "\x1b[19~",  "\x1b[20~",  "\x1b[21~",
      "\x1b[23~",  "\x1b[24~",  "\x1b[1;2P", "\x1b[[A",   "\x1b[[B",   "\x1b[[C",   "\x1b[[D",
      "\x1b[[E",   "\x1b[2~",   "\x1b[3~",   "\x1b[H",    "\x1b[F",    "\x1b[1~",   "\x1b[4~",
      "\x1b[5;5~", "\x1b[1;5",  "\x1b\x1b[C", "\x1b[M !!", "\x1b[200~", "\x1b[201~",
  };
  for (bool help : {false, true}) {
    a.loadTopics(ctx);
    a.sel = 1;
    a.scroll = 0;
    if (help) press("?");
    a.status = "keep";
    for (std::string_view seq : sequences) {
      EXPECT_FALSE(press(seq)) << seq.substr(1);
      EXPECT_EQ(a.view, help ? View::help : View::topics) << seq.substr(1);
      EXPECT_EQ(a.sel, help ? 0 : 1) << seq.substr(1);
      EXPECT_EQ(a.scroll, 0) << seq.substr(1);
      EXPECT_EQ(a.page, 1) << seq.substr(1);
      EXPECT_EQ(a.listKind, ListKind::latest) << seq.substr(1);
      EXPECT_EQ(a.status, "keep") << seq.substr(1);
    }
    if (help) press("b");
  }
}

TEST_F(Keys, BytesAfterASequenceAreStillKeys) {
  a.loadTopics(ctx);
  press("\x1b[1;5Cj\x1bOPj");
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(a.page, 1);
  EXPECT_TRUE(press("\x1b[15~q"));
  // Application-mode arrows move like the others.
  press("\x1bOA");
  EXPECT_EQ(a.sel, 1);
}

TEST_F(Keys, ComposeKeysOpenTheirPrompts) {
  // Each key, pressed in the open topic, shows its prompt's title; Esc then cancels it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a", "回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)"}, {"A", "回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)"},
      {"f", "跳转楼层 (Enter 跳转 · Esc 取消)"},            {"F", "跳转楼层 (Enter 跳转 · Esc 取消)"},
      {"s", "收件人 UID (空取消，可从私信/用户页获得)"},   {"S", "收件人 UID (空取消，可从私信/用户页获得)"},
      {"t", "发布到板块 (←/→ · Enter 确认 · Esc 取消)"},   {"T", "发布到板块 (←/→ · Enter 确认 · Esc 取消)"},
  };
  openDemoTopic();
  for (auto [key, title] : cases) {
    fake.written.clear();
    fake.bursts = {"\x1b"};
    a.status = "keep";
    EXPECT_FALSE(press(key));
    EXPECT_NE(fake.written.find(title), std::string::npos) << key;
    EXPECT_EQ(a.status, "已取消") << key;
    EXPECT_TRUE(fake.bursts.empty()) << key;
  }
}

TEST_F(Keys, OpenAndBack) {
  a.loadTopics(ctx);
  press("j\r");
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "98");
  press("b");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "已返回");
  press("o");
  EXPECT_EQ(a.view, View::topic);
}

TEST_F(Keys, OnlyLowerYCopies) {
  a.loadTopics(ctx);
  a.status = "keep";
  press("Y");
  EXPECT_EQ(a.status, "keep");
  testing::ScopedPath noClipboard("/nonexistent");
  press("y");
  EXPECT_EQ(a.status, "链接: " + a.baseURL() + "/topic/101  (无剪贴板工具，请手动复制)");
}

}  // namespace
}  // namespace quorvan::app
