// Site text that tries to drive the terminal never gets through the views to the screen.
#include <gtest/gtest.h>

#include <string>

#include "app/state.h"
#include "frame_rows.h"
#include "print_state.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using testing::postRec;
using testing::sizedApp;
using term::stripANSI;
using testing::topicRec;

// Puts hostile text into the fields of the app's state, draws the frame in memory and checks the
// bytes that would reach the terminal. onlyOwnSequences is the judge: it walks a frame and fails
// at the first control byte or escape sequence the front end does not write itself. kNasty is the
// common payload for titles, names, bodies and the status. Control bytes are expected to come out
// as this replacement character, with the harmless rest of the text left readable.
const std::string kReplacement = "\uFFFD";

// Accepts only the escape sequences the front end writes itself: cursor position, clear,
// erase to the end of the line, the SGR colours and OSC 8 hyperlinks without controls in them.
::testing::AssertionResult onlyOwnSequences(const std::string& f) {
  // Each accepted sequence leaves i on its last byte, and ++i then steps past it.
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Without the cast, bytes of UTF-8 text from 0x80 up could be negative where char is signed,
    // and would count as control bytes.
    const auto b = static_cast<unsigned char>(f[i]);
    if (b != 0x1b) {
      if (b < 0x20 || b == 0x7f) return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
      continue;
    }
    if (f.compare(i, 2, "\x1b[") == 0) {
      std::size_t j = i + 2;
      while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == ';')) ++j;
      if (j >= f.size() || std::string("HJKm").find(f[j]) == std::string::npos) {
        return ::testing::AssertionFailure() << "foreign CSI at " << i << ": " << f.substr(i, 12);
      }
      // A clear is accepted only at offset 3, just behind a three-byte opening such as ESC [ H.
      // This is what catches the ESC [2J of kNasty, since J alone is an allowed ending.
      if (f[j] == 'J' && i != 3) return ::testing::AssertionFailure() << "a second clear at " << i;
      i = j;
    } else if (f.compare(i, 5, "\x1b]8;;") == 0) {
      // The search starts behind the five bytes of ESC ]8;; so the closing form with an empty
      // target ends at once and the loop below has nothing to check.
      const std::size_t end = f.find("\x1b\\", i + 5);
      if (end == std::string::npos) return ::testing::AssertionFailure() << "unterminated OSC 8 at " << i;
      for (std::size_t k = i + 5; k < end; ++k) {
        // This also rejects a BEL, which many terminals take as the end of an OSC: the rest of the
        // target would spill onto the screen.
        if (static_cast<unsigned char>(f[k]) < 0x20) return ::testing::AssertionFailure() << "control in a link target";
      }
      i = end + 1;
    } else {
      return ::testing::AssertionFailure() << "foreign escape at " << i << ": " << f.substr(i, 12);
    }
  }
  return ::testing::AssertionSuccess();
}

// A window title, a screen clear, a link ended by BEL, a line feed and a right-to-left override.
// The literal is split before "click" because its "c" would be read as a further hex digit of
// \x07.
const std::string kNasty = "\x1b]0;pwned\x07 \x1b[2J \x1b]8;;https://evil.test/\x07x\x07" "click\x1b]8;;\x1b\\ \n\u202eend";

TEST(InjectionTest, TopicTitleAndBodyCannotDriveTheTerminal) {
  App a = sizedApp(120, 30);
  a.view = View::topic;
  a.topic = topicRec("1\x1b[31m", kNasty, kNasty, kNasty, 1);
  a.posts = {postRec(kNasty, kNasty, 1, kNasty + "\n/topic/1\x1b]0;x\x07")};
  a.setStatus("加载失败: HTTP 500: " + kNasty);
  const std::string f = testing::frameOf(a);
  EXPECT_TRUE(onlyOwnSequences(f));
  // The ESC before and the BEL after each become one replacement character, so "]0;pwned" is plain
  // text between them.
  EXPECT_NE(f.find(kReplacement + "]0;pwned" + kReplacement), std::string::npos);
  EXPECT_EQ(f.find("pwned\x07"), std::string::npos);
  // The link in the body still works; it ends at the neutered sequence's stand-in, which no URL
  // holds.
  const std::string target = std::string(core::kDefaultSiteOrigin) + "/topic/1";
  EXPECT_NE(f.find("\x1b]8;;" + target + "\x1b\\" + target + "\x1b]8;;\x1b\\" + kReplacement + "]0;x" + kReplacement), std::string::npos);
}

TEST(InjectionTest, EveryListViewIsSafe) {
  App a = sizedApp(100, 30);
  a.topics = {topicRec("1", kNasty, kNasty, kNasty, 1)};
  a.topics[0].Pinned = true;
  core::Message m;
  m.From = kNasty;
  m.FromUID = kNasty;
  m.Content = kNasty;
  m.CreatedLabel = kNasty;
  m.Unread = true;
  // Two records, so that with sel at 0 and then 1 each is drawn both selected and unselected.
  a.messages = {m, m};
  core::ActivityItem it;
  it.Kind = kNasty;
  it.Title = kNasty;
  it.Text = kNasty;
  it.URL = "/topic/1\x1b]0;x\x07";
  it.Floor = 3;
  a.activity = {it, it};
  a.listKind = ListKind::forum;
  a.forumName = kNasty;
  a.activityTab = kNasty;
  a.status = kNasty;  // assigned directly, not through setStatus
  for (const View view : {View::topics, View::messages, View::activity, View::help}) {
    a.view = view;
    for (std::int64_t sel : {0, 1}) {
      a.sel = sel;
      EXPECT_TRUE(onlyOwnSequences(testing::frameOf(a))) << view << " " << sel;
    }
  }
}

TEST(InjectionTest, ALineFeedInTheStatusDoesNotBreakTheFrame) {
  App a = sizedApp(80, 24);
  a.setStatus("HTTP 500: first\nsecond\r\nthird");
  const auto rows = testing::frameRows(testing::frameOf(a));
  EXPECT_EQ(rows.size(), 24u);
  // Every control byte becomes one space: \n gives one between "first" and "second", \r\n gives
  // two before "third".
  EXPECT_TRUE(stripANSI(rows.at(23)).starts_with(" HTTP 500: first second  third 2/2"));
}

}  // namespace
}  // namespace quorvan::app
