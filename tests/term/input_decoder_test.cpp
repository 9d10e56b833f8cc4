// The input decoder: byte sequences and the events they give, however reads cut them; what a
// time-out releases; and reading through the seam.
#include "term/input_decoder.h"
#include "support/printable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

namespace quorvan::term {
namespace {

// What a reply says, as a short text: "da 62,4", "bg 255,255,255", "kitty 31 OK", "cell 20x10"
// (height by width), "window 800x1200", "other".
std::string replyText(const TerminalReply& r) {
  switch (r.kind) {
    case TerminalReply::Kind::deviceAttributes: {
      std::string out = "da";
      for (std::size_t i = 0; i < r.attributes.size(); ++i) out += (i == 0 ? " " : ",") + std::to_string(r.attributes[i]);
      return out;
    }
    case TerminalReply::Kind::background:
      return "bg " + std::to_string(r.colour.r) + "," + std::to_string(r.colour.g) + "," + std::to_string(r.colour.b);
    case TerminalReply::Kind::kittyGraphics:
      return "kitty " + std::to_string(r.kittyID) + (r.kittyOK ? " OK" : " error");
    case TerminalReply::Kind::cellPixels:
      return "cell " + std::to_string(r.pixels.height) + "x" + std::to_string(r.pixels.width);
    case TerminalReply::Kind::windowPixels:
      return "window " + std::to_string(r.pixels.height) + "x" + std::to_string(r.pixels.width);
    case TerminalReply::Kind::other: return "other";
  }
  return "?";
}

// One event as a short text: 'a' for a character (U+XXXX when it is not ASCII), the key's name
// for a sequence, paste[...], wheel-1 / wheel+1, mouse[...] with the action, button, column and
// row and the modifiers held, and reply[...] with what the answer says.
std::string show(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::mouse: {
      const MouseReport& m = e.mouse;
      const char* action = m.action == MouseReport::Action::press     ? "press"
                           : m.action == MouseReport::Action::release ? "release"
                                                                      : "drag";
      std::string out = std::string("mouse[") + action + " " + std::to_string(m.button) + " @" +
                        std::to_string(m.column) + "," + std::to_string(m.row);
      if (m.shift) out += " shift";
      if (m.alt) out += " alt";
      if (m.ctrl) out += " ctrl";
      return out + "]";
    }
    case InputEvent::Kind::paste: return "paste[" + e.text + "]";
    case InputEvent::Kind::wheel: return e.wheel < 0 ? "wheel-1" : "wheel+1";
    case InputEvent::Kind::resize: return "resize";
    case InputEvent::Kind::reply: return "reply[" + replyText(e.reply) + "]";
    case InputEvent::Kind::wake: return "wake";
    case InputEvent::Kind::key: break;
  }
  switch (e.key) {
    case Key::byte: {
      if (e.ch >= 32 && e.ch < 127) return "'" + std::string(1, static_cast<char>(e.ch)) + "'";
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(e.ch));
      return buf;
    }
    case Key::escape: return "Esc";
    case Key::up: return "up";
    case Key::down: return "down";
    case Key::right: return "right";
    case Key::left: return "left";
    case Key::home: return "home";
    case Key::end: return "end";
    case Key::pageUp: return "pageUp";
    case Key::pageDown: return "pageDown";
    case Key::del: return "del";
    case Key::pasteStart: return "pasteStart";
    case Key::pasteEnd: return "pasteEnd";
    case Key::ignored: return "ignored";
  }
  return "?";
}

std::vector<std::string> takeAll(InputDecoder& d) {
  std::vector<std::string> out;
  while (auto e = d.take()) out.push_back(show(*e));
  return out;
}

using testing::printable;

struct Case {
  std::string bytes;
  std::vector<std::string> events;
};

const std::string kStart = "\x1b[200~", kEnd = "\x1b[201~";

// Whole keys, characters, pastes and wheel reports.
const Case kCases[] = {
    {"ab\r\x03\x7f", {"'a'", "'b'", "U+000D", "U+0003", "U+007F"}},
    {"中文", {"U+4E2D", "U+6587"}},
    {"\xe9", {"U+00E9"}},                        // a byte that starts no character stands for its value
    {"\xff中\xe4q", {"U+00FF", "U+4E2D", "U+00E4", "'q'"}},
    {"\xc2\x9b", {"U+009B"}},
    {"\x1b[A\x1bOB\x1b[C\x1b[D", {"up", "down", "right", "left"}},
    {"\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[3~", {"home", "end", "pageUp", "pageDown", "del"}},
    {"\x1b[1;5C\x1bOP\x1b[15~\x1b[[C\x1b[M !!j", {"ignored", "ignored", "ignored", "ignored", "ignored", "'j'"}},
    {"\x1b", {"Esc"}},
    {"\x1bx", {"Esc", "'x'"}},
    {"\x1bO", {"Esc", "'O'"}},
    {"\x1b\x1b", {"Esc", "Esc"}},
    {"\x1b\x1b[A", {"ignored"}},  // Alt with an arrow
    {"\x1b[\rq", {"ignored", "U+000D", "'q'"}},
    {"\x1b[", {"ignored"}},
    {"\x1b[<64;10;5M", {"wheel-1"}},
    {"\x1b[<65;1;1Mj", {"wheel+1", "'j'"}},
    {"\x1b[<0;10;5M\x1b[<64;10;5m\x1b[<;1;5M\x1b[<64;1M\x1b[<66;1;1M",
     {"mouse[press 0 @10,5]", "mouse[release 64 @10,5]", "ignored", "ignored", "mouse[press 66 @1,1]"}},
    // Clicks: pressed and released, each button, dragged, with modifiers; what does not fit one.
    {"\x1b[<0;3;7M\x1b[<0;3;7m", {"mouse[press 0 @3,7]", "mouse[release 0 @3,7]"}},
    {"\x1b[<1;1;2M\x1b[<2;300;2M\x1b[<3;9;9m", {"mouse[press 1 @1,2]", "mouse[press 2 @300,2]", "mouse[release 3 @9,9]"}},
    {"\x1b[<32;4;5M\x1b[<34;6;7M", {"mouse[drag 0 @4,5]", "mouse[drag 2 @6,7]"}},
    {"\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<28;2;2m",
     {"mouse[press 0 @1,1 shift]", "mouse[press 0 @1,1 alt]", "mouse[press 0 @1,1 ctrl]",
      "mouse[release 0 @2,2 shift alt ctrl]"}},
    {"\x1b[<68;1;1M\x1b[<65;1;1m", {"mouse[press 64 @1,1 shift]", "mouse[release 65 @1,1]"}},  // not the plain wheel
    {"\x1b[<0;1;1048577M\x1b[<0;1;2;3M\x1b[<0;;1M\x1b[<0;1M",
     {"ignored", "ignored", "ignored", "ignored"}},  // too far, four fields, no number, two fields
    {"\x1b[<0;10;5Mq\x1b[<0;10;5mj", {"mouse[press 0 @10,5]", "'q'", "mouse[release 0 @10,5]", "'j'"}},
    {"\x1b\x1b[<64;1;1M", {"ignored"}},
    {kStart + "a\rb\x1b\x1b[C" + kEnd + "\x1b[C", {"paste[a\rb\x1b\x1b[C]", "right"}},
    {"x" + kStart + "中" + kEnd + "\x1b[D", {"'x'", "paste[中]", "left"}},
    {kStart + kEnd, {}},
    {kStart + "a" + kStart + "b" + kEnd, {"paste[a" + kStart + "b]"}},  // a start marker in a paste is text
    {kStart + "1" + kEnd + kStart + "2" + kEnd, {"paste[1]", "paste[2]"}},
    {kStart + "ab\x1b[20x" + kEnd, {"paste[ab\x1b[20x]"}},
    {kEnd + "q", {"pasteEnd", "'q'"}},  // an end marker outside a paste is a key that does nothing
};

TEST(InputDecoder, WholeInput) {
  for (const Case& c : kCases) {
    std::vector<std::string> got;
    for (const InputEvent& e : decodeAll(c.bytes)) got.push_back(show(e));
    EXPECT_EQ(got, c.events) << printable(c.bytes);
  }
}

// However the reads cut the bytes, at one place or at every byte, the events are those of the
// whole input: what a read cuts off is held back and joined with the next.
TEST(InputDecoder, InputCutAtEveryPosition) {
  for (const Case& c : kCases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      InputDecoder d;
      d.feed(c.bytes.substr(0, cut));
      std::vector<std::string> got = takeAll(d);
      d.feed(c.bytes.substr(cut));
      d.flush();
      for (std::string& e : takeAll(d)) got.push_back(std::move(e));
      EXPECT_EQ(got, c.events) << printable(c.bytes) << " cut at " << cut;
    }
    InputDecoder d;
    std::vector<std::string> got;
    for (char b : c.bytes) {
      d.feed(std::string(1, b));
      for (std::string& e : takeAll(d)) got.push_back(std::move(e));
    }
    d.flush();
    for (std::string& e : takeAll(d)) got.push_back(std::move(e));
    EXPECT_EQ(got, c.events) << printable(c.bytes) << " byte by byte";
  }
}

TEST(InputDecoder, HoldsBackOnlyWhatMoreInputMayFinish) {
  struct Hold {
    std::string bytes;
    bool holding;
    std::vector<std::string> ready;  // the events out before any wait
  };
  const Hold holds[] = {
      {"ab", false, {"'a'", "'b'"}},
      {"a\x1b", true, {"'a'"}},
      {"\x1bO", true, {}},
      {"\x1b[1;5", true, {}},
      {"\x1b[<64;10", true, {}},
      {"x\xe4\xb8", true, {"'x'"}},
      {"\x1bx", false, {"Esc", "'x'"}},
      {"\x1b[A", false, {"up"}},
      {kStart, false, {}},           // an open paste with nothing in it yet
      {kStart + "ab", true, {}},     // the paste's text waits for its end
      {kStart + "ab" + kEnd, false, {"paste[ab]"}},
  };
  for (const Hold& h : holds) {
    InputDecoder d;
    d.feed(h.bytes);
    EXPECT_EQ(d.holding(), h.holding) << printable(h.bytes);
    EXPECT_EQ(takeAll(d), h.ready) << printable(h.bytes);
  }
}

// A time-out between reads: what was held comes out as it stands, and what comes later is new
// input (except the rest of a paste and a character a paste cut, which stay joined).
TEST(InputDecoder, ATimeOutReleasesWhatIsHeld) {
  struct Timed {
    std::vector<std::string> reads;  // a time-out after each
    std::vector<std::string> events;
  };
  const Timed cases[] = {
      {{"\x1b", "[A"}, {"Esc", "'['", "'A'"}},
      {{"\x1b[", "A"}, {"ignored", "'A'"}},
      {{"\x1bO", "A"}, {"Esc", "'O'", "'A'"}},
      {{"\xe4\xb8", "\xad"}, {"U+00E4", "U+00B8", "U+00AD"}},
      {{kStart + "ab", "cd" + kEnd}, {"paste[ab]", "paste[cd]"}},
      {{kStart + "ab\x1b[20", "1~x"}, {"paste[ab]", "'x'"}},
      {{kStart + "a\xe4", "\xb8\xad" + kEnd}, {"paste[a]", "paste[中]"}},
  };
  for (const Timed& c : cases) {
    InputDecoder d;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      d.feed(c.reads[i]);
      d.flush();
      EXPECT_FALSE(d.holding());
      for (std::string& e : takeAll(d)) got.push_back(std::move(e));
    }
    EXPECT_EQ(got, c.events) << printable(c.reads.front());
  }
}

TEST(InputDecoder, QueuedEventsSetAsideAndPutBack) {
  InputDecoder d;
  d.feed("abc");
  ASSERT_EQ(show(*d.take()), "'a'");
  std::deque<InputEvent> opener = d.setAside();
  EXPECT_FALSE(d.queued());
  d.feed("xy");
  ASSERT_EQ(show(*d.take()), "'x'");
  d.dropQueued();  // the rest of the inner read
  d.putBack(std::move(opener));
  EXPECT_EQ(takeAll(d), (std::vector<std::string>{"'b'", "'c'"}));
}

// A seam of queued reads: "|" marks a pause, after which the rest comes too late for the wait.
struct Script {
  explicit Script(std::deque<std::string> r) : reads(std::move(r)) {}
  std::deque<std::string> reads;
  std::vector<std::size_t> asked;  // the size of every read
  int waits = 0;
  bool resizeFirst = false;

  Terminal seam() {
    Terminal t;
    t.readBurst = [this](std::size_t max) -> Result<Input> {
      asked.push_back(max);
      if (resizeFirst) {
        resizeFirst = false;
        return Input{"", true};
      }
      while (!reads.empty() && reads.front() == "|") reads.pop_front();
      if (reads.empty()) return fail("EOF");
      std::string r = std::move(reads.front());
      reads.pop_front();
      return Input{std::move(r), false};
    };
    t.inputWithin = [this](std::chrono::nanoseconds wait) {
      EXPECT_EQ(wait, InputDecoder::kContinuationWait);
      ++waits;
      if (reads.empty()) return false;
      if (reads.front() != "|") return true;
      reads.pop_front();
      return false;
    };
    return t;
  }
};

std::vector<std::string> readAll(Script& s, std::size_t max = 64) {
  InputDecoder d;
  const Terminal t = s.seam();
  std::vector<std::string> out;
  for (;;) {
    auto e = d.next(t, max);
    if (!e) {
      out.push_back("error " + e.error().message);
      return out;
    }
    out.push_back(show(*e));
  }
}

TEST(InputDecoderReading, WaitsForTheRestOnlyWhileHoldingSomething) {
  Script joined{{"ab\x1b", "[A"}};
  EXPECT_EQ(readAll(joined), (std::vector<std::string>{"'a'", "'b'", "up", "error EOF"}));
  EXPECT_EQ(joined.waits, 1);
  EXPECT_EQ(joined.asked, (std::vector<std::size_t>{64, 64, 64}));

  Script late{{"\x1b", "|", "[A"}};
  EXPECT_EQ(readAll(late), (std::vector<std::string>{"Esc", "'['", "'A'", "error EOF"}));

  Script plain{{"ab", "cd"}};
  EXPECT_EQ(readAll(plain), (std::vector<std::string>{"'a'", "'b'", "'c'", "'d'", "error EOF"}));
  EXPECT_EQ(plain.waits, 0);
}

TEST(InputDecoderReading, WithoutAWaitTheHeldKeyComesOutAtOnce) {
  Script s{{"\x1b", "[A"}};
  InputDecoder d;
  Terminal t = s.seam();
  t.inputWithin = nullptr;
  EXPECT_EQ(show(d.next(t, 64).value()), "Esc");
  EXPECT_EQ(show(d.next(t, 64).value()), "'['");
}

TEST(InputDecoderReading, AReadErrorComesAfterWhatWasHeld) {
  Script s{{"a\x1b[5"}};
  EXPECT_EQ(readAll(s), (std::vector<std::string>{"'a'", "ignored", "error EOF"}));
}

TEST(InputDecoderReading, AResizeNoticeIsAnEvent) {
  Script s{{"j"}};
  s.resizeFirst = true;
  EXPECT_EQ(readAll(s, 256), (std::vector<std::string>{"resize", "'j'", "error EOF"}));
}

// What waits on a descriptor, read ahead without blocking while the read in hand is still
// being handled: a pipe stands for the keyboard.
TEST(InputDecoderReading, ReadingAheadOnADescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const Terminal keyboard = inputOn(fds[0]);
  InputDecoder d;
  d.feed("xy");  // the read in hand
  ASSERT_EQ(show(*d.take()), "'x'");
  auto none = d.readAhead(keyboard, 256);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  ASSERT_EQ(::write(fds[1], "ab\x1b[A\x1b", 6), 6);
  // The lone ESC at the end is given the usual wait for its rest, then taken as Esc.
  auto got = d.readAhead(keyboard, 256);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 4u);
  ASSERT_EQ(::write(fds[1], "z", 1), 1);
  got = d.readAhead(keyboard, 256);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 1u);
  EXPECT_EQ(d.aheadCount(), 5u);
  EXPECT_TRUE(d.queued());  // "y" of the read in hand; the reads ahead are not part of it
  // Dropped up to the last match, across reads; nothing matches: nothing dropped.
  EXPECT_FALSE(d.dropAheadThroughLast([](const InputEvent& e) { return e.ch == U'q'; }));
  EXPECT_TRUE(d.dropAheadThroughLast([](const InputEvent& e) { return e.ch == U'b'; }));
  EXPECT_EQ(d.aheadCount(), 3u);
  ::close(fds[1]);
  auto end = d.readAhead(keyboard, 256);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message, "EOF");
  // Handed out in order: the rest of the read in hand, each read ahead as a read of its own,
  // then the end of input.
  std::vector<std::string> shown;
  std::vector<bool> moreOfTheRead;
  for (;;) {
    auto e = d.next(keyboard, 256);
    if (!e) {
      shown.push_back("error " + e.error().message);
      break;
    }
    shown.push_back(show(*e));
    moreOfTheRead.push_back(d.queued());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"'y'", "up", "Esc", "'z'", "error EOF"}));
  EXPECT_EQ(moreOfTheRead, (std::vector<bool>{false, true, false, false}));
  ::close(fds[0]);
}

// ---- the terminal's answers ----

// Answers to the start-up questions, in the forms terminals give them, with keys around them:
// whatever the reads cut, the answer is one reply event and the keys stay keys.
const Case kAnswers[] = {
    {"j\x1b[?62;4;22ck", {"'j'", "reply[da 62,4,22]", "'k'"}},
    {"\x1b[?1;2c", {"reply[da 1,2]"}},
    {"\x1b[?6c", {"reply[da 6]"}},
    {"q\x1b]11;rgb:ffff/ffff/ffff\x1b\\q", {"'q'", "reply[bg 255,255,255]", "'q'"}},
    {"\x1b]11;rgb:1e1e/1e1e/2e2e\x07r", {"reply[bg 30,30,46]", "'r'"}},
    {"\x1b]11;rgb:ff/80/00\x1b\\", {"reply[bg 255,128,0]"}},
    {"\x1b]11;rgb:f/8/0\x07", {"reply[bg 255,136,0]"}},
    {"\x1b]11;rgba:0000/0000/0000/ffff\x1b\\", {"reply[bg 0,0,0]"}},
    {"\x1b]11;rgb:zz/00/00\x07", {"reply[other]"}},  // an answer, though not one that reads
    {"\x1b]10;rgb:ffff/ffff/ffff\x07", {"reply[other]"}},
    {"\x1b_Gi=31;OK\x1b\\c", {"reply[kitty 31 OK]", "'c'"}},
    {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", {"reply[kitty 31 error]"}},
    {"\x1b[6;20;10t", {"reply[cell 20x10]"}},
    {"\x1b[4;800;1200tg", {"reply[window 800x1200]", "'g'"}},
    {"\x1b[?2026;2$y", {"reply[other]"}},  // a private sequence: never a key
    // All of the start-up burst's answers in one read, and keys typed around them.
    {"a\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[6;16;8t\x1b[4;384;640t\x1b_Gi=31;OK\x1b\\\x1b[?62;4c\x1b[B",
     {"'a'", "reply[bg 0,0,0]", "reply[cell 16x8]", "reply[window 384x640]", "reply[kitty 31 OK]", "reply[da 62,4]", "down"}},
    // Esc typed just before an answer: the key, then the answer.
    {"\x1b\x1b[?62c", {"Esc", "reply[da 62]"}},
    {"\x1b\x1b]11;rgb:0/0/0\x07", {"Esc", "reply[bg 0,0,0]"}},
    // Keys that begin as an answer would are keys as before: Alt with ], _ and [, other t and c sequences.
    {"\x1b]x", {"Esc", "']'", "'x'"}},
    {"\x1b_x", {"Esc", "'_'", "'x'"}},
    {"\x1b[5;20;10t\x1b[6;5~\x1b[c", {"ignored", "ignored", "ignored"}},
    // What begins as an answer and cannot be one: one key that does nothing, then the rest.
    {"\x1b]11;rgb\x03q", {"ignored", "U+0003", "'q'"}},
    {"\x1b]11;x\x1b[A", {"ignored", "up"}},
    {"\x1b_Gi=1\r", {"ignored", "U+000D"}},
    {"\x1b[?62\r", {"ignored", "U+000D"}},
};

TEST(InputDecoderAnswers, WholeAndCutAtEveryPosition) {
  for (const Case& c : kAnswers) {
    std::vector<std::string> whole;
    for (const InputEvent& e : decodeAll(c.bytes)) whole.push_back(show(e));
    EXPECT_EQ(whole, c.events) << printable(c.bytes);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      for (std::size_t cut2 = cut; cut2 <= c.bytes.size(); ++cut2) {
        InputDecoder d;
        d.feed(c.bytes.substr(0, cut));
        std::vector<std::string> got = takeAll(d);
        d.feed(c.bytes.substr(cut, cut2 - cut));
        for (std::string& e : takeAll(d)) got.push_back(std::move(e));
        d.feed(c.bytes.substr(cut2));
        d.flush();
        for (std::string& e : takeAll(d)) got.push_back(std::move(e));
        EXPECT_EQ(got, c.events) << printable(c.bytes) << " cut at " << cut << " and " << cut2;
      }
    }
  }
}

// An answer that has begun (ESC "]" and a digit, ESC "_G", ESC "[?") stays held when the wait for
// its rest runs out, and whatever comes later finishes it: no key is made of its bytes.
TEST(InputDecoderAnswers, ABegunAnswerOutlastsTheWait) {
  const std::string answers[] = {
      "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",
      "\x1b]11;rgb:ffff/ffff/ffff\x07",
      "\x1b_Gi=31;OK\x1b\\",
      "\x1b[?62;4;22c",
  };
  for (const std::string& a : answers) {
    const std::vector<std::string> once = [&] {
      std::vector<std::string> out;
      for (const InputEvent& e : decodeAll(a)) out.push_back(show(e));
      return out;
    }();
    ASSERT_EQ(once.size(), 1u) << printable(a);
    for (std::size_t cut = 3; cut < a.size(); ++cut) {
      InputDecoder d;
      d.feed("j" + a.substr(0, cut));
      EXPECT_TRUE(d.holding());
      d.flush();  // the wait ran out
      EXPECT_EQ(takeAll(d), std::vector<std::string>{"'j'"}) << printable(a) << " cut at " << cut;
      d.feed(a.substr(cut) + "k");
      d.flush();
      EXPECT_EQ(takeAll(d), (std::vector<std::string>{once.front(), "'k'"})) << printable(a) << " cut at " << cut;
    }
  }
  // Alt with ] and _ are keys when nothing more comes, as before.
  for (const std::string alt : {"\x1b]", "\x1b_"}) {
    InputDecoder d;
    d.feed(alt);
    EXPECT_TRUE(d.holding());
    EXPECT_TRUE(takeAll(d).empty());
    d.flush();
    EXPECT_EQ(takeAll(d), (std::vector<std::string>{"Esc", "'" + alt.substr(1) + "'"}));
  }
}

// A string that never ends is given up at the length limit: what was held is one key that does
// nothing, and the keys after it are keys again.
TEST(InputDecoderAnswers, AnAnswerWithoutEndIsGivenUpAtItsLimit) {
  InputDecoder d;
  d.feed("\x1b]1");
  d.feed(std::string(kMaxReplyLength, 'a'));
  d.flush();
  auto first = d.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, Key::ignored);
  EXPECT_EQ(first->text.size(), kMaxReplyLength);
  std::vector<std::string> rest = takeAll(d);
  EXPECT_EQ(rest, std::vector<std::string>(3, "'a'"));
}

// Answers that come in a later read, after the wait for the rest ran out, through the seam.
TEST(InputDecoderAnswers, ReadThroughTheSeamAtAnyTime) {
  Script s{{"j\x1b]11;rgb:ff", "|", "ff/ffff/ffff\x1b", "|", "\\k\x1b[?6", "|", "2;4c"}};
  EXPECT_EQ(readAll(s), (std::vector<std::string>{"'j'", "reply[bg 255,255,255]", "'k'", "reply[da 62,4]", "error EOF"}));
}

TEST(InputDecoderReading, AWakeNoticeIsAnEvent) {
  int reads = 0;
  Terminal t;
  t.readBurst = [&reads](std::size_t) -> Result<Input> {
    switch (reads++) {
      case 0: return Input{"a\x1b", false};
      case 1: return Input{"", false, true};
      case 2: return Input{"[A", false};
      default: return fail("EOF");
    }
  };
  // The rest of the cut-off key is said to come; the read that follows brings the wake notice
  // first, and the held ESC waits on for its rest.
  t.inputWithin = [](std::chrono::nanoseconds) { return true; };
  InputDecoder d;
  std::vector<std::string> got;
  for (;;) {
    auto e = d.next(t, 64);
    if (!e) break;
    got.push_back(show(*e));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"'a'", "wake", "up"}));
}

TEST(InputDecoderReading, AResizeReadAheadIsAnEventInItsPlace) {
  Script s{{"j"}};
  s.resizeFirst = true;
  Terminal t = s.seam();
  t.inputWithin = [&s](std::chrono::nanoseconds) { return s.resizeFirst || !s.reads.empty(); };
  InputDecoder d;
  ASSERT_EQ(d.readAhead(t, 256).value_or(0), 2u);
  EXPECT_EQ(show(d.next(t, 256).value()), "resize");
  EXPECT_EQ(show(d.next(t, 256).value()), "'j'");
}

}  // namespace
}  // namespace quorvan::term
