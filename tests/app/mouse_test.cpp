// Clicks and the wheel in the views and the pickers, as SGR mouse reports, on a demo client.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::testApp;

// An SGR report: button code, 1-based column and row, pressed ("M") or released ("m").
std::string report(int button, int column, int row, char end = 'M') {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) + end;
}

class Mouse : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;  // 80x24: content rows 2 to 22, status 23, key hints 24
  App a = testApp(*demo, fake);
  Context ctx = Context::background();

  void press(std::string_view burst) { a.handleInput(ctx, burst); }
  // The screen row a line of the view is on, as the last layout scrolled it.
  int rowOfLine(std::int64_t line) const { return static_cast<int>(line - a.scroll + 2); }
};

// The topic list: its header on row 2, the demo's three topics on rows 3 to 5.
TEST_F(Mouse, ClicksInTheTopicList) {
  struct Case {
    std::string bytes;
    std::int64_t sel;  // selection after it (from 0)
    View view;         // view after it
    const char* what;
  };
  const Case cases[] = {
      {report(0, 10, 4), 1, View::topics, "a row selects its entry"},
      {report(0, 80, 5), 2, View::topics, "the last column"},
      {report(0, 10, 3), 0, View::topic, "the entry selected opens"},
      {report(0, 10, 4, 'm'), 0, View::topics, "a release does nothing"},
      {report(4, 10, 4), 0, View::topics, "Shift: the terminal's selection"},
      {report(8, 10, 4), 0, View::topics, "Alt"},
      {report(16, 10, 4), 0, View::topics, "Ctrl"},
      {report(2, 10, 4), 0, View::topics, "the right button"},
      {report(1, 10, 4), 0, View::topics, "the middle button"},
      {report(32, 10, 4), 0, View::topics, "a drag"},
      {report(0, 10, 2), 0, View::topics, "the list's header"},
      {report(0, 10, 6), 0, View::topics, "below the last entry"},
      {report(0, 10, 1), 0, View::topics, "the title row"},
      {report(0, 10, 23), 0, View::topics, "the status row"},
      {report(0, 10, 24), 0, View::topics, "the key hints"},
      {report(0, 81, 4), 0, View::topics, "right of the window"},
      {report(0, 0, 4), 0, View::topics, "column 0"},
      {report(0, 10, 4000), 0, View::topics, "far below"},
      {report(0, 10, 4) + "j", 2, View::topics, "keys after a click"},
  };
  for (const Case& c : cases) {
    a.view = View::topics;
    a.loadTopics(ctx);
    a.sel = 0;
    a.render();
    press(c.bytes);
    EXPECT_EQ(a.sel, a.view == View::topic ? a.backSel : c.sel) << c.what;
    EXPECT_EQ(a.view, c.view) << c.what;
    if (c.view == View::topic) {
      EXPECT_EQ(a.topic.ID, a.topics.at(static_cast<std::size_t>(c.sel)).ID) << c.what;
    }
  }
}

TEST_F(Mouse, ASelectedRowOpensOnTheSecondClick) {
  a.loadTopics(ctx);
  a.render();
  press(report(0, 20, 4));
  EXPECT_EQ(a.view, View::topics);
  a.render();
  press(report(0, 20, 4, 'm') + report(0, 20, 4));
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "98");
}

// The list scrolled: a row is the entry on it now, not the entry of that place before.
TEST_F(Mouse, RowsFollowTheScroll) {
  a.topics.clear();
  for (int i = 0; i < 60; ++i) a.topics.push_back(testing::topicNamed(std::to_string(i + 1), "t" + std::to_string(i)));
  a.render();
  press("\x1b[<65;10;5M");  // the wheel: three lines down
  EXPECT_EQ(a.scroll, 3);
  EXPECT_EQ(a.sel, 0);
  a.render();
  press(report(0, 10, 2));  // line 3: entry 2
  EXPECT_EQ(a.sel, 2);
  press("\x1b[<64;10;5M");
  EXPECT_EQ(a.scroll, 0);
}

// A floor is selected by its header; its text, the blank line after it and the topic's head
// select nothing.
TEST_F(Mouse, FloorsAreSelectedByTheirHeaders) {
  a.openTopicID(ctx, "101", 0);
  a.render();
  ASSERT_GE(a.posts.size(), 2u);
  ASSERT_EQ(a.floorStarts.size(), a.posts.size());
  struct Case {
    std::int64_t line;
    std::int64_t sel;
  };
  const Case cases[] = {
      {a.floorStarts[1], 1},
      {a.floorStarts[0], 0},
      {a.floorStarts[1] + 1, 0},  // the text of floor 2
      {a.floorStarts[1] - 1, 0},  // the blank line after floor 1
      {0, 0},                     // the topic's title
      {2, 0},                     // the rule under it
  };
  for (const Case& c : cases) {
    a.sel = 0;
    a.scroll = std::max<std::int64_t>(0, c.line - 10);  // the line on screen, whatever floor 1 takes
    a.render();
    ASSERT_GE(c.line, a.scroll);
    ASSERT_LT(c.line, a.scroll + a.viewportHeight());
    press(report(0, 5, rowOfLine(c.line)));
    EXPECT_EQ(a.sel, c.sel) << c.line;
    EXPECT_EQ(a.view, View::topic) << c.line;
  }
  // The selected floor's header again: still the topic, nothing opens.
  a.sel = 1;
  a.scroll = a.floorStarts[0];
  a.render();
  ASSERT_LT(a.floorStarts[1], a.scroll + a.viewportHeight());
  press(report(0, 5, rowOfLine(a.floorStarts[1])));
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.sel, 1);
  // Shift leaves it to the terminal.
  press(report(4, 5, rowOfLine(a.floorStarts[0])));
  EXPECT_EQ(a.sel, 1);
}

// Messages and the activity tabs: an entry takes any of its rows.
TEST_F(Mouse, EntriesOfMessagesAndActivity) {
  a.loadMessages(ctx);
  a.render();
  ASSERT_GE(a.messageStarts.size(), 2u);
  press(report(0, 5, rowOfLine(a.messageEnds[1] - 1)));
  EXPECT_EQ(a.sel, 1);
  a.render();
  a.status.clear();
  press(report(0, 5, rowOfLine(a.messageStarts[1])));  // opened: the message on the status line
  EXPECT_FALSE(a.status.empty());
  EXPECT_EQ(a.view, View::messages);

  a.loadActivity(ctx, "topics");
  a.activity.push_back(a.activity.at(0));  // a second entry below the demo's one
  a.render();
  ASSERT_GE(a.itemStarts.size(), 2u);
  press(report(0, 5, rowOfLine(a.itemStarts[1])));
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.view, View::activity);
  press(report(0, 5, rowOfLine(0)));  // the tab bar
  EXPECT_EQ(a.sel, 1);
}

TEST_F(Mouse, TheHelpPageTakesNoClicks) {
  a.loadTopics(ctx);
  a.openHelp();
  a.render();
  press(report(0, 5, 4));
  EXPECT_EQ(a.view, View::help);
}

TEST_F(Mouse, AClickPicksAnEmoji) {
  struct Case {
    std::vector<testing::FakeInput> bursts;
    std::string emoji;  // empty: none chosen
  };
  // " 😀 " takes columns 1 to 4 of row 24, " 😃 " 5 to 8.
  const Case cases[] = {
      {{report(0, 6, 24)}, std::string(emojiChoices[1])},
      {{report(0, 1, 24)}, std::string(emojiChoices[0])},
      {{report(0, 4, 24)}, std::string(emojiChoices[0])},
      {{report(0, 6, 24, 'm'), "\r"}, std::string(emojiChoices[0])},  // a release picks nothing
      {{report(4, 6, 24), "\r"}, std::string(emojiChoices[0])},       // Shift neither
      {{report(0, 6, 23), "\r"}, std::string(emojiChoices[0])},       // the hint row neither
      {{report(0, 79, 24), "\x1b"}, ""},                              // past the last entry drawn
  };
  for (const Case& c : cases) {
    fake.bursts.assign(c.bursts.begin(), c.bursts.end());
    auto [e, ok] = a.chooseEmoji();
    EXPECT_EQ(ok, !c.emoji.empty()) << c.emoji;
    EXPECT_EQ(e, c.emoji);
  }
}

TEST_F(Mouse, AClickPicksAForum) {
  const std::vector<core::Forum> forums = {{"1", "F1", false}, {"2", "F2", false}, {"3", "F3", false}};
  // " 板块 1/3  " takes columns 1 to 11; " F1 " 12 to 15, " F2 " 16 to 19, " F3 " 20 to 23.
  struct Case {
    std::string bytes;
    std::string id;  // empty: cancelled
  };
  const Case cases[] = {
      {report(0, 16, 24), "2"},
      {report(0, 23, 24), "3"},
      {report(0, 12, 24), "1"},
      {report(0, 11, 24) + "\x1b", ""},
      {report(0, 24, 24) + "\x1b", ""},
      {report(0, 16, 23) + "\x1b", ""},
      {report(2, 16, 24) + "\x1b", ""},
  };
  for (const Case& c : cases) {
    fake.bursts = {c.bytes};
    auto [f, ok] = a.chooseForum(forums, "筛选板块");
    EXPECT_EQ(ok, !c.id.empty()) << c.bytes.substr(1);
    EXPECT_EQ(f.ID, c.id) << c.bytes.substr(1);
  }
}

}  // namespace
}  // namespace quorvan::app
