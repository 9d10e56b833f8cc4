/*
 * Checks how addresses inside a line of text become terminal hyperlinks, and how site paths become
 * full URLs. linkifyLine() gets the line and the base as arguments, and its whole result is
 * compared, so the text around a link has to come through unchanged. absoluteURL() converts one
 * address, while absoluteURLRefs() converts the paths it finds in running text and adds no
 * hyperlink. Both run on an App without a client, where baseURL() is kOrigin.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/state.h"
#include "client/config.h"
#include "support/origin.h"
#include "support/hyperlinks.h"

namespace quorvan::app {
namespace {

using testing::kOrigin;

using testing::hyperlinked;

TEST(LinkifyLineTest, Cases) {
  struct Case {
    std::string line, base, want;
  };
  const Case cases[] = {
      {"见 /topic/42) 完", "https://b.test", "见 " + hyperlinked("https://b.test/topic/42") + ") 完"},
      {"https://x.test/a?b=1#c", "https://b.test", hyperlinked("https://x.test/a?b=1#c")},
      {"http://x.test/p]x", "https://b.test", hyperlinked("http://x.test/p") + "]x"},
      {"（/user/5）", "https://b.test", "（" + hyperlinked("https://b.test/user/5") + "）"},
      {"/topic/1", "https://b.test//", hyperlinked("https://b.test/topic/1")},
      {"/topic/1", "", hyperlinked("/topic/1")},
      {"/forum/3 and topic/4", "https://b.test", "/forum/3 and topic/4"},
      {"b.test/topic-continued", "https://b.test", "b.test/topic-continued"},
      {"a /topic/1 b /user/2", "https://b.test",
       "a " + hyperlinked("https://b.test/topic/1") + " b " + hyperlinked("https://b.test/user/2")},
      {"", "https://b.test", ""},
      // A URL ends where a character that it cannot hold unencoded begins.
      {"句末链接 https://example.org/docs。下一句，见", kOrigin, "句末链接 " + hyperlinked("https://example.org/docs") + "。下一句，见"},
      {"https://example.org/faq，谢谢！", kOrigin, hyperlinked("https://example.org/faq") + "，谢谢！"},
      {"https://e.org/a！b", kOrigin, hyperlinked("https://e.org/a") + "！b"},
      {"https://e.org/a？b", kOrigin, hyperlinked("https://e.org/a") + "？b"},
      {"https://e.org/a；b", kOrigin, hyperlinked("https://e.org/a") + "；b"},
      {"https://e.org/a：b", kOrigin, hyperlinked("https://e.org/a") + "：b"},
      {"https://e.org/a、b", kOrigin, hyperlinked("https://e.org/a") + "、b"},
      {"《https://e.org/a》", kOrigin, "《" + hyperlinked("https://e.org/a") + "》"},
      {"「https://e.org/a」", kOrigin, "「" + hyperlinked("https://e.org/a") + "」"},
      {"【https://e.org/a】", kOrigin, "【" + hyperlinked("https://e.org/a") + "】"},
      {"https://e.org/中文", kOrigin, hyperlinked("https://e.org/") + "中文"},
      {"https://e.org/a\tb", kOrigin, hyperlinked("https://e.org/a") + "\tb"},
      {"<https://e.org/a>", kOrigin, "<" + hyperlinked("https://e.org/a") + ">"},
      // A final ASCII closer of the sentence is no part of it; inside, it is.
      {"see https://e.org/a.", kOrigin, "see " + hyperlinked("https://e.org/a") + "."},
      {"https://e.org/a, then", kOrigin, hyperlinked("https://e.org/a") + ", then"},
      {"https://e.org/a;", kOrigin, hyperlinked("https://e.org/a") + ";"},
      {"https://e.org/a:", kOrigin, hyperlinked("https://e.org/a") + ":"},
      {"https://e.org/a!", kOrigin, hyperlinked("https://e.org/a") + "!"},
      {"https://e.org/a?", kOrigin, hyperlinked("https://e.org/a") + "?"},
      {"https://e.org/a?!.", kOrigin, hyperlinked("https://e.org/a") + "?!."},
      {"https://e.org/v1.2/x?q=1", kOrigin, hyperlinked("https://e.org/v1.2/x?q=1")},
      // A final ")" belongs to the URL only when it closes a "(" inside it.
      {"(see https://e.org/a)", kOrigin, "(see " + hyperlinked("https://e.org/a") + ")"},
      {"https://e.org/Foo_(bar)", kOrigin, hyperlinked("https://e.org/Foo_(bar)")},
      {"(https://e.org/Foo_(bar))", kOrigin, "(" + hyperlinked("https://e.org/Foo_(bar)") + ")"},
      {"https://e.org/a).", kOrigin, hyperlinked("https://e.org/a") + ")."},
      // A scheme with nothing after it is no link.
      {"https://。", kOrigin, "https://。"},
  };
  for (const Case& c : cases) EXPECT_EQ(linkifyLine(c.line, c.base), c.want) << c.line;
}

// Each call sees one line and carries nothing over from the call before, so a URL that wrapping
// has cut in two is linked up to the cut.
TEST(LinkifyLineTest, AWrappedURLIsLinkedOnlyWhereItStillMatches) {
  // The first part keeps its scheme; the continuation does not match the pattern.
  EXPECT_EQ(linkifyLine("https://x.test/very/lo", kOrigin), hyperlinked("https://x.test/very/lo"));
  // This half has neither a scheme nor a /topic/ or /user/ path to match.
  EXPECT_EQ(linkifyLine("ng/path", kOrigin), "ng/path");
}

TEST(AbsoluteURLTest, Cases) {
  App a;  // no client: the default site origin
  EXPECT_EQ(a.baseURL(), kOrigin);
  EXPECT_EQ(a.absoluteURL("https://x.test/a"), "https://x.test/a");
  EXPECT_EQ(a.absoluteURL("http://x.test/a"), "http://x.test/a");
  // The leading slash is what marks a site path; the same text without it, two checks below, comes
  // back as it is.
  EXPECT_EQ(a.absoluteURL("/topic/7"), kOrigin + "/topic/7");
  // Empty input stays empty and does not turn into the bare origin, so a caller can still tell
  // that there is no address.
  EXPECT_EQ(a.absoluteURL(""), "");
  EXPECT_EQ(a.absoluteURL("topic/7"), "topic/7");
  EXPECT_EQ(a.absoluteURL("mailto:a@b.test"), "mailto:a@b.test");
}

// The result is plain text with longer paths in it. /forum/3 stays short, for the pattern takes
// topic and user paths only, as in linkifyLine().
TEST(AbsoluteURLRefsTest, OnlySitePathsOfThePattern) {
  App a;
  EXPECT_EQ(a.absoluteURLRefs("/forum/3"), "/forum/3");
  // Both paths of the line are converted, and the query ?floor=2 stays attached to its path.
  EXPECT_EQ(a.absoluteURLRefs("见 /user/5 与 /topic/9?floor=2"), "见 " + kOrigin + "/user/5 与 " + kOrigin + "/topic/9?floor=2");
  // The /topic/1 inside a full URL must not get an origin of its own, which would put a second
  // scheme in the middle of the address.
  EXPECT_EQ(a.absoluteURLRefs("https://x.test/topic/1"), "https://x.test/topic/1");
  EXPECT_EQ(a.absoluteURLRefs("no links"), "no links");
}

}  // namespace
}  // namespace quorvan::app
