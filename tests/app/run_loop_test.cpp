// The run loop on the fake terminal: bursts of the loop's size, frames after every burst, and
// a frame at the new size as soon as the window is resized.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/demo_app.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using term::stripANSI;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::frameRows;
using testing::testApp;

class RunLoop : public testing::DemoAppTest {};

TEST_F(RunLoop, QuitsOnQAndReadsWholeBursts) {
  fake.bursts = {"j", "q"};
  EXPECT_TRUE(a.runLoop(ctx));
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(fake.reads, (std::vector<std::size_t>{256, 256}));
}

TEST_F(RunLoop, EndOfInputIsItsError) {
  auto r = a.runLoop(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "EOF");
}

TEST_F(RunLoop, AResizeRedrawsAtTheNewSizeWithoutAKey) {
  fake.bursts = {FakeInput::resizeTo(100, 30)};  // then the end of input
  EXPECT_FALSE(a.runLoop(ctx));
  EXPECT_EQ(a.width, 100);
  EXPECT_EQ(a.height, 30);
  // The last frame is a whole one at 100x30: the hints on row 30, 99 cells wide.
  const auto rows = frameRows(fake.writes.back());
  ASSERT_TRUE(rows.contains(30));
  EXPECT_FALSE(rows.contains(31));
  EXPECT_EQ(term::cellWidth(stripANSI(rows.at(30))), 99);
  EXPECT_EQ(a.sel, 0);  // the notice is no key
}

// Below 40x10 a frame is only a centred notice of the size needed; the keys work on (laid out
// at 40x10), and the whole frame comes back as soon as the window is large enough.
TEST_F(RunLoop, ASmallWindowShowsOnlyTheSizeItNeeds) {
  fake.bursts = {FakeInput::resizeTo(20, 6), "j", FakeInput::resizeTo(1, 1), "j", FakeInput::resizeTo(80, 24)};
  EXPECT_FALSE(a.runLoop(ctx));  // the end of input
  const std::string notice = testing::synced("\x1b[H\x1b[2J\x1b[3;7H窗口太小\x1b[4;4H至少需要 40x10");
  const std::string tiny = testing::synced("\x1b[H\x1b[2J\x1b[1;1H…");
  const std::size_t n = fake.writes.size();
  ASSERT_GE(n, 5u);
  EXPECT_EQ(fake.writes[n - 5], notice);  // after the resize
  EXPECT_EQ(fake.writes[n - 4], notice);  // after a key
  EXPECT_EQ(fake.writes[n - 3], tiny);
  EXPECT_EQ(fake.writes[n - 2], tiny);
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(a.width, 80);
  const auto rows = frameRows(fake.writes.back());
  ASSERT_TRUE(rows.contains(24));
  EXPECT_TRUE(rows.at(5).starts_with("\x1b[7m >")) << rows.at(5);  // the third topic, selected
}

// The editor and the pickers draw nothing over the notice.
TEST_F(RunLoop, TheEditorAndPickersDrawNothingInASmallWindow) {
  fake.cols = 30;
  fake.rows = 8;
  a.refreshSize();
  a.loadTopics(ctx);
  a.openTopicID(ctx, "101", 0);
  fake.writes.clear();
  fake.bursts = {"x\x05", "\x1b[C\r", "\r"};
  a.promptReply(ctx);
  for (const std::string& w : fake.writes) {
    EXPECT_TRUE(testing::unsynced(w).starts_with("\x1b[H\x1b[2J\x1b[4;12H窗口太小") || w == "\x1b[?25h" || w == "\x1b[?25l" ||
                w == "\x1b[?2004h" || w == "\x1b[?2004l")
        << ::testing::PrintToString(w);
  }
  EXPECT_EQ(a.status, "已刷新 · 共 2 楼");  // the reply went through all the same
}

}  // namespace
}  // namespace quorvan::app
