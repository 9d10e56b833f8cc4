// The terminal's answers to the start-up questions in the front end: they are kept in
// App::terminalFacts wherever they arrive (the run loop, the editor, a picker, the stop keys'
// probe) and are never keys; a terminal that never answers changes nothing, and no frame waits.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/operation.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"

namespace quorvan::app {
namespace {

using testing::FakeInput;
using testing::FakeTerminal;
using testing::testApp;

// Each answer of the burst, as a white kitty-like terminal gives them. Every letter a key
// means is in them somewhere (r reloads, c checks in, g opens the forum picker, ? help, b back),
// and ESC would be Esc.
const std::string kBackground = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";
const std::string kCellPixels = "\x1b[6;20;10t";
const std::string kWindowPixels = "\x1b[4;480;800t";
const std::string kKitty = "\x1b_Gi=31;OK\x1b\\";
const std::string kDeviceAttributes = "\x1b[?62;4;22c";

term::TerminalFacts answeredFacts() {
  term::TerminalFacts f;
  f.answered = true;
  f.deviceAttributesSeen = true;
  f.deviceAttributes = {62, 4, 22};
  f.background = term::Rgb{255, 255, 255};
  f.kittyGraphics = true;
  f.cellPixels = term::PixelSize{20, 10};
  f.windowPixels = term::PixelSize{480, 800};
  return f;
}

class TerminalAnswers : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  Context ctx = Context::background();
};

// The same keys with and without the answers among them (alone in a read, beside keys, cut
// across reads that the wait for the rest does not join): the same frames, byte for byte.
TEST_F(TerminalAnswers, TheRunLoopKeepsThemAndDrawsTheSame) {
  FakeTerminal quiet;
  App q = testApp(*demo, quiet);
  quiet.bursts = {FakeInput("j"), FakeInput("j"), FakeInput("q")};
  ASSERT_TRUE(q.runLoop(ctx));
  EXPECT_EQ(q.terminalFacts, term::TerminalFacts{});  // a terminal that never answers

  FakeTerminal answering;
  App a = testApp(*demo, answering);
  answering.bursts = {
      FakeInput(kBackground.substr(0, 9)),
      FakeInput(kBackground.substr(9) + kCellPixels),
      FakeInput("j" + kWindowPixels + kKitty.substr(0, 4)),
      FakeInput(kKitty.substr(4) + kDeviceAttributes.substr(0, 5)),
      FakeInput(kDeviceAttributes.substr(5) + "j"),
      FakeInput("q"),
  };
  ASSERT_TRUE(a.runLoop(ctx));
  EXPECT_EQ(answering.written, quiet.written);
  EXPECT_EQ(answering.writes.size(), quiet.writes.size());
  EXPECT_EQ(a.sel, q.sel);
  EXPECT_EQ(a.status, q.status);
  EXPECT_EQ(a.terminalFacts, answeredFacts());
}

TEST_F(TerminalAnswers, TheEditorTakesNoTextFromThem) {
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  fake.bursts = {FakeInput("a" + kBackground), FakeInput(kDeviceAttributes.substr(0, 4)),
                 FakeInput(kDeviceAttributes.substr(4) + "b"), FakeInput("\r")};
  const auto [text, ok] = a.editLines("回复", false);
  EXPECT_TRUE(ok);  // not cancelled by the ESC they begin with
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(a.terminalFacts.deviceAttributesSeen);
  EXPECT_EQ(a.terminalFacts.background, (term::Rgb{255, 255, 255}));
}

TEST_F(TerminalAnswers, APickerIsNeitherCancelledNorMovedByThem) {
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  fake.bursts = {FakeInput(kBackground + kKitty), FakeInput("\r")};
  const auto [emoji, ok] = a.chooseEmoji();
  EXPECT_TRUE(ok);
  EXPECT_EQ(emoji, emojiChoices.front());
  ASSERT_EQ(fake.writes.size(), 1u);  // drawn when it opened, and not again for the answers
  EXPECT_TRUE(a.terminalFacts.kittyGraphics);
}

TEST_F(TerminalAnswers, TheStopKeysProbeKeepsThemAndDoesNotStop) {
  for (const std::string& a : {kBackground, kCellPixels, kWindowPixels, kKitty, kDeviceAttributes})
    EXPECT_FALSE(hasStopKey(a)) << a.substr(1);

  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  term::InputDecoder input;
  const term::Terminal t = term::inputOn(fds[0]);
  const auto probe = keyboardStopProbe(input, t, fds[0]);
  const std::string typed = kBackground + "j" + kDeviceAttributes;
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_FALSE(probe->stopRequested());
  ASSERT_EQ(write(fds[1], "q", 1), 1);
  EXPECT_TRUE(probe->stopRequested());
  // The stop drops the j typed before it, never the answers around it.
  ASSERT_EQ(input.aheadCount(), 2u);
  std::vector<term::TerminalReply::Kind> kept;
  for (int i = 0; i < 2; ++i) {
    auto e = input.next(t, 64);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->kind, term::InputEvent::Kind::reply);
    kept.push_back(e->reply.kind);
  }
  EXPECT_EQ(kept, (std::vector{term::TerminalReply::Kind::background, term::TerminalReply::Kind::deviceAttributes}));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace quorvan::app
