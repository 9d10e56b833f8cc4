// The terminal's answers read, and the record of what they said.
#include "term/terminal_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/input_decoder.h"
#include "term/replies.h"

namespace quorvan::term {
namespace {

TEST(TerminalReplies, XColours) {
  struct Case {
    std::string text;
    bool ok;
    Rgb colour;
  } cases[] = {
      {"rgb:ffff/ffff/ffff", true, {255, 255, 255}},
      {"rgb:0000/0000/0000", true, {0, 0, 0}},
      {"rgb:1e1e/1e1e/2e2e", true, {30, 30, 46}},
      {"rgb:ff/80/00", true, {255, 128, 0}},
      {"rgb:FF/80/0a", true, {255, 128, 10}},
      {"rgb:f/8/0", true, {255, 136, 0}},
      {"rgb:fff/800/000", true, {255, 128, 0}},
      {"rgba:8080/8080/8080/ffff", true, {128, 128, 128}},
      {"rgb:ff/ff", false, {}},
      {"rgb:ff/ff/ff/ff", false, {}},
      {"rgb:fffff/0/0", false, {}},
      {"rgb:/0/0", false, {}},
      {"rgb:gg/0/0", false, {}},
      {"rgba:0/0/0", false, {}},
      {"#ffffff", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    Rgb got{1, 2, 3};
    EXPECT_EQ(parseXColour(c.text, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.colour) << c.text;
    }
  }
}

std::vector<TerminalReply> repliesOf(const std::string& input) {
  std::vector<TerminalReply> out;
  for (const InputEvent& e : decodeAll(input))
    if (e.kind == InputEvent::Kind::reply) out.push_back(e.reply);
  return out;
}

TerminalFacts factsOf(const std::string& input) {
  TerminalFacts f;
  for (const TerminalReply& r : repliesOf(input)) f.note(r);
  return f;
}

TEST(TerminalFacts, FilledFromTheAnswers) {
  // kitty: every answer, the kitty query's "OK" among them.
  const TerminalFacts kitty = factsOf(
      "\x1b]11;rgb:1e1e/1e1e/2e2e\x1b\\\x1b[6;20;10t\x1b[4;800;1200t\x1b_Gi=31;OK\x1b\\\x1b[?62;22c");
  EXPECT_TRUE(kitty.answered);
  EXPECT_TRUE(kitty.deviceAttributesSeen);
  EXPECT_EQ(kitty.deviceAttributes, (std::vector<int>{62, 22}));
  EXPECT_EQ(kitty.background, (Rgb{30, 30, 46}));
  EXPECT_TRUE(kitty.kittyGraphics);
  EXPECT_EQ(kitty.cellPixels, (PixelSize{20, 10}));
  EXPECT_EQ(kitty.windowPixels, (PixelSize{800, 1200}));

  // xterm in vt340 mode: a white background, sixels, no kitty graphics, no pixel sizes.
  const TerminalFacts xterm = factsOf("\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[?63;1;2;4;6;9;15;22c");
  EXPECT_EQ(xterm.deviceAttributes, (std::vector<int>{63, 1, 2, 4, 6, 9, 15, 22}));  // 4: sixels
  EXPECT_EQ(xterm.background, (Rgb{255, 255, 255}));
  EXPECT_FALSE(xterm.kittyGraphics);
  EXPECT_FALSE(xterm.cellPixels);

  // A terminal that answers only the device attributes.
  const TerminalFacts plain = factsOf("\x1b[?1;2c");
  EXPECT_TRUE(plain.deviceAttributesSeen);
  EXPECT_FALSE(plain.background);
  EXPECT_FALSE(plain.kittyGraphics);
}

TEST(TerminalFacts, WhatDoesNotCount) {
  TerminalFacts f;
  // A kitty answer to another picture of ours, an error to the query, sizes of nothing, an
  // answer of a kind not read: each is an answer, none says anything.
  for (const TerminalReply& r :
       repliesOf("\x1b_Gi=7;OK\x1b\\\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[6;0;0t\x1b[4;0;10t\x1b[?2026;2$y"))
    f.note(r);
  TerminalFacts expected;
  expected.answered = true;
  EXPECT_EQ(f, expected);
}

TEST(TerminalFacts, ATerminalThatNeverAnswersChangesNothing) {
  TerminalFacts f;
  for (const TerminalReply& r : repliesOf("jjk\x1b[Aq\x1b[<64;3;4M")) f.note(r);
  EXPECT_EQ(f, TerminalFacts{});
}

}  // namespace
}  // namespace quorvan::term
