// Frames after keys write what changed: the screen a terminal shows after them (a model that
// replays every byte written) is the whole frame of the state, while a selection move or a
// scroll writes a small part of a whole frame, and no key but Ctrl+L clears the screen.
#include <gtest/gtest.h>

#include <string>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/terminal_model.h"
#include "term/screen_control.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::TerminalModel;

constexpr int kCols = 120;
constexpr int kRows = 40;

class Redraw : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake = [] {
    FakeTerminal f;
    f.cols = kCols;
    f.rows = kRows;
    return f;
  }();
  App a = testing::testApp(*demo, fake);
  Context ctx = Context::background();
  TerminalModel screen{kCols, kRows};

  void withTopics(int n) {
    for (int i = 0; i < n; ++i) {
      a.topics.push_back(testing::topicRec(std::to_string(100 + i), "第 " + std::to_string(i) + " 个主题：终端客户端的讨论",
                                           "user" + std::to_string(i % 7), i % 2 ? "开发" : "灌水", i * 3));
    }
  }
  void withTopic(int floors) {
    a.view = View::topic;
    a.topic = testing::topicRec("42", "一个很长的主题", "alice", "开发", floors - 1);
    std::vector<core::Post> posts;
    for (int i = 0; i < floors; ++i) {
      std::string text;
      for (int k = 0; k <= i % 4; ++k) text += "这一楼的第 " + std::to_string(k) + " 段文字，见 https://example.test/t/" + std::to_string(i) + " 。\n";
      posts.push_back(testing::postRec("user" + std::to_string(i % 5), std::to_string(i % 5), i + 1, text));
    }
    a.setPosts(std::move(posts));
    a.sel = 0;
  }
  // The bytes the next frame writes, replayed on the model.
  std::string draw() {
    const std::size_t before = fake.written.size();
    a.render();
    std::string w = fake.written.substr(before);
    screen.feed(w);
    return w;
  }
  std::string press(std::string_view keys) {
    EXPECT_FALSE(a.handleInput(ctx, keys));
    return draw();
  }
  std::size_t wholeFrameBytes() { return testing::synced(testing::frameOf(a)).size(); }
  void expectScreenIsTheFrame() {
    TerminalModel fresh(kCols, kRows);
    fresh.feed(testing::frameOf(a));
    EXPECT_TRUE(screen.grid() == fresh.grid()) << screen.screenText() << "\n---\n" << fresh.screenText();
  }
};

TEST_F(Redraw, TheFirstFrameIsWholeAndEveryFrameIsSynchronized) {
  withTopics(41);
  const std::string first = draw();
  EXPECT_EQ(first, testing::synced(testing::frameOf(a)));
  EXPECT_TRUE(press("j").starts_with(term::kSyncBegin.view()));
  EXPECT_TRUE(fake.writes.back().ends_with(term::kSyncEnd.view()));
  // The same frame again writes nothing at all.
  const std::size_t writes = fake.writes.size();
  EXPECT_TRUE(draw().empty());
  EXPECT_EQ(fake.writes.size(), writes);
}

TEST_F(Redraw, ASelectionMoveInAListWritesLittle) {
  withTopics(41);
  draw();
  // Down, down, up, up: the selection moves on the rows shown.
  for (std::string_view key : {"j", "j", "k", "k"}) {
    SCOPED_TRACE(key);
    const std::string bytes = press(key);
    expectScreenIsTheFrame();
    EXPECT_LE(static_cast<double>(bytes.size()), 0.15 * static_cast<double>(wholeFrameBytes())) << bytes.size();
  }
  // Across the ends of the list (the list scrolls to the other end), the bottom, the top.
  for (std::string_view key : {"k", "j", "G", "g"}) {
    SCOPED_TRACE(key);
    press(key);
    expectScreenIsTheFrame();
  }
  EXPECT_EQ(screen.clears(), 1);
}

TEST_F(Redraw, ATopicScrollMovesRowsAndDrawsWhatCameIntoView) {
  withTopic(120);
  draw();
  struct Step {
    std::string_view keys;
    std::string moved;  // the line insertion or deletion the scroll is made with
  } steps[] = {
      {"d", term::deleteLines(3)},
      {"d", term::deleteLines(3)},
      {"\x1b[<65;10;10M", term::deleteLines(3)},  // the wheel
      {"u", term::insertLines(3)},
      {"\x1b[<64;10;10M", term::insertLines(3)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    const std::string bytes = press(s.keys);
    expectScreenIsTheFrame();
    EXPECT_NE(bytes.find(s.moved), std::string::npos);
    EXPECT_LE(static_cast<double>(bytes.size()), 0.35 * static_cast<double>(wholeFrameBytes())) << bytes.size();
  }
  // Floor jumps, a screen down and the bottom: whatever they move, the screen is the frame.
  for (std::string_view key : {"j", "j", "k", "\x1b[6~", "G", "g"}) {
    SCOPED_TRACE(key);
    press(key);
    expectScreenIsTheFrame();
  }
  EXPECT_EQ(screen.clears(), 1);
}

TEST_F(Redraw, CtrlLDrawsTheWholeFrame) {
  withTopics(41);
  draw();
  screen.feed("\x1b[5;5Hsomething else wrote here");
  const std::string bytes = press("\x0c");
  EXPECT_EQ(bytes, testing::synced(testing::frameOf(a)));
  expectScreenIsTheFrame();
  EXPECT_EQ(screen.clears(), 2);
  // In the help view too.
  press("?");
  EXPECT_NE(press("\x0c").find(std::string(term::kClearScreen)), std::string::npos);
  expectScreenIsTheFrame();
}

TEST_F(Redraw, RowsTheEditorDrewOverAreDrawnAgain) {
  withTopics(41);
  draw();
  const std::size_t before = fake.written.size();
  a.drawEditor("回复", U"你好", 2, false, true);
  screen.feed(fake.written.substr(before));
  const std::string bytes = draw();  // the editor closed
  EXPECT_EQ(bytes.find(std::string(term::kClearScreen)), std::string::npos);
  expectScreenIsTheFrame();
}

TEST_F(Redraw, AResizeDrawsTheWholeFrame) {
  withTopics(41);
  fake.bursts = {"j", testing::FakeInput::resizeTo(100, 30)};
  EXPECT_FALSE(a.runLoop(ctx));  // the end of input
  const std::string last = fake.writes.back();
  EXPECT_TRUE(testing::unsynced(last).starts_with(std::string(term::kCursorHome) + std::string(term::kClearScreen)));
  TerminalModel fresh(100, 30);
  fresh.feed(last);
  TerminalModel expected(100, 30);
  expected.feed(testing::frameOf(a));
  EXPECT_TRUE(fresh.grid() == expected.grid());
}

}  // namespace
}  // namespace quorvan::app
