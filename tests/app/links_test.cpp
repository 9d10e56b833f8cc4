#include <gtest/gtest.h>

#include <string>

#include "app/state.h"
#include "client/config.h"

namespace quorvan::app {
namespace {

const std::string B = core::kDefaultSiteOrigin;

std::string link(const std::string& target) { return "\x1b]8;;" + target + "\x1b\\" + target + "\x1b]8;;\x1b\\"; }

TEST(LinkifyLineTest, Cases) {
  struct Case {
    std::string line, base, want;
  };
  const Case cases[] = {
      {"见 /topic/42) 完", "https://b.test", "见 " + link("https://b.test/topic/42") + ") 完"},
      {"https://x.test/a?b=1#c", "https://b.test", link("https://x.test/a?b=1#c")},
      {"http://x.test/p]x", "https://b.test", link("http://x.test/p") + "]x"},
      {"（/user/5）", "https://b.test", "（" + link("https://b.test/user/5") + "）"},
      {"/topic/1", "https://b.test//", link("https://b.test/topic/1")},
      {"/topic/1", "", link("/topic/1")},
      {"/forum/3 and topic/4", "https://b.test", "/forum/3 and topic/4"},
      {"b.test/topic-continued", "https://b.test", "b.test/topic-continued"},
      {"a /topic/1 b /user/2", "https://b.test",
       "a " + link("https://b.test/topic/1") + " b " + link("https://b.test/user/2")},
      {"", "https://b.test", ""},
      // A URL ends where a character that it cannot hold unencoded begins.
      {"句末链接 https://example.org/docs。下一句，见", B, "句末链接 " + link("https://example.org/docs") + "。下一句，见"},
      {"https://example.org/faq，谢谢！", B, link("https://example.org/faq") + "，谢谢！"},
      {"https://e.org/a！b", B, link("https://e.org/a") + "！b"},
      {"https://e.org/a？b", B, link("https://e.org/a") + "？b"},
      {"https://e.org/a；b", B, link("https://e.org/a") + "；b"},
      {"https://e.org/a：b", B, link("https://e.org/a") + "：b"},
      {"https://e.org/a、b", B, link("https://e.org/a") + "、b"},
      {"《https://e.org/a》", B, "《" + link("https://e.org/a") + "》"},
      {"「https://e.org/a」", B, "「" + link("https://e.org/a") + "」"},
      {"【https://e.org/a】", B, "【" + link("https://e.org/a") + "】"},
      {"https://e.org/中文", B, link("https://e.org/") + "中文"},
      {"https://e.org/a\tb", B, link("https://e.org/a") + "\tb"},
      {"<https://e.org/a>", B, "<" + link("https://e.org/a") + ">"},
      // A final ASCII closer of the sentence is no part of it; inside, it is.
      {"see https://e.org/a.", B, "see " + link("https://e.org/a") + "."},
      {"https://e.org/a, then", B, link("https://e.org/a") + ", then"},
      {"https://e.org/a;", B, link("https://e.org/a") + ";"},
      {"https://e.org/a:", B, link("https://e.org/a") + ":"},
      {"https://e.org/a!", B, link("https://e.org/a") + "!"},
      {"https://e.org/a?", B, link("https://e.org/a") + "?"},
      {"https://e.org/a?!.", B, link("https://e.org/a") + "?!."},
      {"https://e.org/v1.2/x?q=1", B, link("https://e.org/v1.2/x?q=1")},
      // A final ")" belongs to the URL only when it closes a "(" inside it.
      {"(see https://e.org/a)", B, "(see " + link("https://e.org/a") + ")"},
      {"https://e.org/Foo_(bar)", B, link("https://e.org/Foo_(bar)")},
      {"(https://e.org/Foo_(bar))", B, "(" + link("https://e.org/Foo_(bar)") + ")"},
      {"https://e.org/a).", B, link("https://e.org/a") + ")."},
      // A scheme with nothing after it is no link.
      {"https://。", B, "https://。"},
  };
  for (const Case& c : cases) EXPECT_EQ(linkifyLine(c.line, c.base), c.want) << c.line;
}

TEST(LinkifyLineTest, AWrappedURLIsLinkedOnlyWhereItStillMatches) {
  // The first part keeps its scheme; the continuation does not match the pattern.
  EXPECT_EQ(linkifyLine("https://x.test/very/lo", B), link("https://x.test/very/lo"));
  EXPECT_EQ(linkifyLine("ng/path", B), "ng/path");
}

TEST(AbsoluteURLTest, Cases) {
  App a;  // no client: the default site origin
  EXPECT_EQ(a.baseURL(), B);
  EXPECT_EQ(a.absoluteURL("https://x.test/a"), "https://x.test/a");
  EXPECT_EQ(a.absoluteURL("http://x.test/a"), "http://x.test/a");
  EXPECT_EQ(a.absoluteURL("/topic/7"), B + "/topic/7");
  EXPECT_EQ(a.absoluteURL(""), "");
  EXPECT_EQ(a.absoluteURL("topic/7"), "topic/7");
  EXPECT_EQ(a.absoluteURL("mailto:a@b.test"), "mailto:a@b.test");
}

TEST(AbsoluteURLRefsTest, OnlySitePathsOfThePattern) {
  App a;
  EXPECT_EQ(a.absoluteURLRefs("/forum/3"), "/forum/3");
  EXPECT_EQ(a.absoluteURLRefs("见 /user/5 与 /topic/9?floor=2"), "见 " + B + "/user/5 与 " + B + "/topic/9?floor=2");
  EXPECT_EQ(a.absoluteURLRefs("https://x.test/topic/1"), "https://x.test/topic/1");
  EXPECT_EQ(a.absoluteURLRefs("no links"), "no links");
}

}  // namespace
}  // namespace quorvan::app
