// The run loop on the fake terminal: bursts of the loop's size, frames after every burst, and
// a frame at the new size as soon as the window is resized.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using term::stripANSI;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::frameRows;
using testing::testApp;

class RunLoop : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();
};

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

}  // namespace
}  // namespace quorvan::app
