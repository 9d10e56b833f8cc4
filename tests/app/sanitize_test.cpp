/*
 * Feeds hostile and malformed text to the text filter, then to whole frames built from app state.
 * The first tests compare the filter's output byte for byte. The later ones put the same hostile
 * string into titles, authors, messages, activity items and the status, render a frame, and pass
 * it through a scanner that accepts only a short list of escape sequences. A new kind of sequence
 * in the frames must be added to that scanner, or these tests fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/layout.h"
#include "app/state.h"
#include "frame_rows.h"

namespace quorvan::app {
namespace {

using testing::postRec;
using testing::sizedApp;
using testing::topicRec;

const std::string R = "\uFFFD";

TEST(SanitizeTest, Cases) {
  struct Case {
    std::string in, want;
  };
  // Expected results count rejected units: a control or bidi character gives one R, while a broken
  // UTF-8 run gives one R per byte, so the three surrogate bytes give three. CR, LF and tab each
  // become one space, which is why "\r\n" gives two. The NUL case passes its length because a
  // plain literal would end at the NUL.
  const Case cases[] = {
      {"普通文本 plain", "普通文本 plain"},
      {"\x1b]0;pwned\x07", R + "]0;pwned" + R},
      {"\x1b[2J", R + "[2J"},
      {"\x1b]8;;https://evil.test/\x07x\x07" "click\x1b]8;;\x1b\\", R + "]8;;https://evil.test/" + R + "x" + R + "click" + R + "]8;;" + R + "\\"},
      {"a\r\nb\tc", "a  b c"},
      {std::string("nul\0x", 5), "nul" + R + "x"},
      {"del\x7f", "del" + R},
      {"c1 \xc2\x9b" "2J \xc2\x80", "c1 " + R + "2J " + R},
      {"raw \x9b" "2J", "raw " + R + "2J"},
      {"bidi \u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069", "bidi " + R + R + R + R + R + "|" + R + R + R + R},
      {"marks kept \u200f\u200d\u2029", "marks kept \u200f\u200d\u2029"},
      {"emoji 😀 ✏ é", "emoji 😀 ✏ é"},
      {"bad \xff\xc0\xaf", "bad " + R + R + R},
      {"surrogate \xed\xa0\x80", "surrogate " + R + R + R},
      {"cut \xe4\xb8", "cut " + R + R},
      {R, R},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;
}

TEST(SanitizeTest, LinesKeepLineFeedsOnly) {
  EXPECT_EQ(sanitizeLines("a\r\nb\n\x1b[1mc\t"), "a \nb\n" + R + "[1mc ");
}

// Accepts only the escape sequences the front end writes itself: cursor position, clear,
// erase to the end of the line, the SGR colours and OSC 8 hyperlinks without controls in them.
::testing::AssertionResult onlyOwnSequences(const std::string& f) {
  // Each branch leaves i on the last byte of the sequence it accepted, so the loop's ++i steps to
  // the byte after it.
  for (std::size_t i = 0; i < f.size(); ++i) {
    const auto b = static_cast<unsigned char>(f[i]);
    if (b != 0x1b) {
      if (b < 0x20 || b == 0x7f) return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
      continue;
    }
    if (f.compare(i, 2, "\x1b[") == 0) {
      std::size_t j = i + 2;
      while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == ';')) ++j;
      // Parameters may hold only digits and semicolons, so a private mode such as "\x1b[?25h"
      // stops at the "?" and is refused.
      if (j >= f.size() || std::string("HJKm").find(f[j]) == std::string::npos) {
        return ::testing::AssertionFailure() << "foreign CSI at " << i << ": " << f.substr(i, 12);
      }
      // The one clear allowed directly follows the three bytes of "\x1b[H", hence offset 3.
      if (f[j] == 'J' && i != 3) return ::testing::AssertionFailure() << "a second clear at " << i;
      i = j;
    } else if (f.compare(i, 5, "\x1b]8;;") == 0) {
      const std::size_t end = f.find("\x1b\\", i + 5);
      if (end == std::string::npos) return ::testing::AssertionFailure() << "unterminated OSC 8 at " << i;
      for (std::size_t k = i + 5; k < end; ++k) {
        if (static_cast<unsigned char>(f[k]) < 0x20) return ::testing::AssertionFailure() << "control in a link target";
      }
      i = end + 1;
    } else {
      return ::testing::AssertionFailure() << "foreign escape at " << i << ": " << f.substr(i, 12);
    }
  }
  return ::testing::AssertionSuccess();
}

// The literal is split before "click" because a hex escape takes every hex digit after it, and
// "\x07c" would be read as one escape.
const std::string kNasty = "\x1b]0;pwned\x07 \x1b[2J \x1b]8;;https://evil.test/\x07x\x07" "click\x1b]8;;\x1b\\ \n\u202eend";

TEST(InjectionTest, TopicTitleAndBodyCannotDriveTheTerminal) {
  App a = sizedApp(120, 30);
  a.view = "topic";
  a.topic = topicRec("1\x1b[31m", kNasty, kNasty, kNasty, 1);
  a.posts = {postRec(kNasty, kNasty, 1, kNasty + "\n/topic/1\x1b]0;x\x07")};
  a.setStatus("加载失败: HTTP 500: " + kNasty);
  const std::string f = a.frame();
  EXPECT_TRUE(onlyOwnSequences(f));
  EXPECT_NE(f.find(R + "]0;pwned" + R), std::string::npos);
  EXPECT_EQ(f.find("pwned\x07"), std::string::npos);
  // The link in the body still works; the pattern ends it at the "]" of the neutered sequence.
  const std::string target = std::string(client::kDefaultSiteOrigin) + "/topic/1" + R;
  EXPECT_NE(f.find("\x1b]8;;" + target + "\x1b\\" + target + "\x1b]8;;\x1b\\]0;x" + R), std::string::npos);
}

TEST(InjectionTest, EveryListViewIsSafe) {
  App a = sizedApp(100, 30);
  a.topics = {topicRec("1", kNasty, kNasty, kNasty, 1)};
  a.topics[0].Pinned = true;
  client::Message m;
  m.From = kNasty;
  m.FromUID = kNasty;
  m.Content = kNasty;
  m.CreatedLabel = kNasty;
  m.Unread = true;
  a.messages = {m, m};
  client::ActivityItem it;
  it.Kind = kNasty;
  it.Title = kNasty;
  it.Text = kNasty;
  it.URL = "/topic/1\x1b]0;x\x07";
  it.Floor = 3;
  a.activity = {it, it};
  a.listKind = "forum";
  a.forumName = kNasty;
  a.activityTab = kNasty;
  a.status = kNasty;  // assigned directly, not through setStatus
  for (const char* view : {"topics", "messages", "activity", "help"}) {
    a.view = view;
    // With two equal messages and two equal items, both sel values point at an existing entry in
    // those views.
    for (std::int64_t sel : {0, 1}) {
      a.sel = sel;
      EXPECT_TRUE(onlyOwnSequences(a.frame())) << view << " " << sel;
    }
  }
}

TEST(InjectionTest, ALineFeedInTheStatusDoesNotBreakTheFrame) {
  App a = sizedApp(80, 24);
  a.setStatus("HTTP 500: first\nsecond\r\nthird");
  const auto rows = testing::frameRows(a.frame());
  EXPECT_EQ(rows.size(), 24u);
  // The lone line feed turns into one space and the "\r\n" into two.
  EXPECT_TRUE(stripANSI(rows.at(23)).starts_with(" HTTP 500: first second  third 2/2"));
}

}  // namespace
}  // namespace quorvan::app
