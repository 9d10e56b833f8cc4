/*
 * Checks how post markup becomes plain text. Most tests go through render, which wraps markup in a
 * div and calls contentText; others call fragmentText, appendRich and expandEndpointRefs directly.
 * Two tests use a second route to the same answer as their measure: a fragment is compared with
 * the same body read by parseTopicHTML, and expandEndpointRefs is compared with a replacement made
 * through siteLinkRe.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>

#include <string>

#include "client/config.h"
#include "parse/dom.h"
#include "parse/readers.h"
#include "support/origin.h"

namespace quorvan::parse {
namespace {

using testing::kOrigin;

// contentText of a "div" holding the given markup.
std::string render(const std::string& inner) {
  const Document doc = Document::parse("<div id=body>" + inner + "</div>");
  const Node* div = firstChild(doc.root(), [](const Node& n) { return n.isElement("div"); });
  // A missing div is returned as a text that no case expects, so it shows up as an ordinary
  // mismatch and not as a null dereference.
  return div ? contentText(*div) : "<no div>";
}

TEST(RichText, HelloListQuoteLink) {
  EXPECT_EQ(render("<p>Hello</p><ul><li>one</li><li>two</li></ul><blockquote>hi</blockquote>"
                   "<p><a href=\"/topic/7\">docs</a></p>"),
            "Hello\n"
            "• one\n"
            "• two\n"
            "\n"
            "> hi\n"
            "docs (" + kOrigin + "/topic/7)\n");
}

// A link prints as "text (URL)", or as the URL alone when the text is blank or equal to it. Only
// topic and user paths get the origin; "/forum/3" stays as it is. Breaks collapse to at most one
// blank line, so four br elements between a and b give "a\n\nb\n". An image without a usable src
// leaves nothing, not even its alt text.
TEST(RichText, Cases) {
  struct Case {
    std::string html;
    std::string want;
  } cases[] = {
      {"<a href=\"https://x.org/a\">https://x.org/a</a>", "https://x.org/a\n"},
      {"<a> only text </a>", "only text\n"},
      {"<a href=\"/topic/3\"> </a>", kOrigin + "/topic/3\n"},
      {"<a href=\"/user/5\"><b>Bob</b></a>", "Bob (" + kOrigin + "/user/5)\n"},
      {"<a href=\"/topic/1?a=1&amp;amp;b=2\">t</a>", "t (" + kOrigin + "/topic/1?a=1&b=2)\n"},
      {"<a href=\"/forum/3\">f</a>", "f (/forum/3)\n"},
      {"<img alt=\"x\"><img src=\"\" alt=\"y\">", ""},
      {"<img src=\"/i.png\" alt=\"图\">", "[图片 图: /i.png]\n"},
      {"a<br><br><br><br>b", "a\n\nb\n"},
      {"text<h3>H</h3>more", "text\n## H\nmore\n"},
      {"<p>a</p><h3>H</h3>", "a\n\n## H\n"},
      {"<blockquote>a<br><br>b</blockquote>", "> a\n>\n> b\n"},
      {"<blockquote> </blockquote>", ">\n"},
      {"<blockquote><blockquote><p>in</p></blockquote>out</blockquote>", "> > in\n> out\n"},
      {"<svg><text>v</text></svg>", "v\n"},
      {"x<script>s()</script><style>p{}</style><noscript>n</noscript>y", "xy\n"},
      {"<code>a &lt; b</code> c", "`a < b` c\n"},
      {"<pre>a\n    b</pre>", "a\nb\n"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "ab\n"},
      {"<ol><li>one</li></ol><hr>after", "• one\n\n────\nafter\n"},
      {"   \n\t &nbsp; ", ""},
      {"\n\n<p>lead</p>", "lead\n"},
      {"<!-- note -->c", "c\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.html), c.want) << c.html;
}

// A post body sent alone as HTML reads as the same body does on a topic page.
TEST(RichText, FragmentReadsAsAPostOnATopicPage) {
  const std::string fragments[] = {
      "<p>Hello</p><ul><li>one</li><li>two</li></ul><blockquote><p>hi</p></blockquote>",
      "<p><a href=\"/topic/7\">docs</a> and <img src=\"/a.png\" alt=\"pic\"></p><h2>T</h2><p>x<br>y</p>",
      "<pre><code>int a;</code></pre><hr><p>see /user/3</p>",
      "plain text",
      "",
  };
  for (const std::string& html : fragments) {
    SCOPED_TRACE(html);
    // The item has no author link, which does not matter here because only Content is compared.
    const std::string page =
        "<html><body><ul><li class=\"post-item post-entry\" id=\"post-1\" data-floor=\"1\">"
        "<div class=\"post-content\">" + html + "</div></li></ul></body></html>";
    const core::TopicPage onPage = parseTopicHTML(Page(page));
    auto alone = fragmentText(html, ParseBudget{});
    ASSERT_TRUE(alone) << alone.error().message;
    if (onPage.posts.empty()) {
      EXPECT_EQ(*alone, "");  // the page reader drops an empty floor
    } else {
      EXPECT_EQ(*alone, onPage.posts.front().Content);
    }
  }
  // The loop above only shows that two readers agree with each other; this fixed result would also
  // catch an error they share.
  auto quoted = fragmentText("<blockquote><p>原文</p></blockquote><p><a href=\"/topic/5\">链接</a></p>", ParseBudget{});
  ASSERT_TRUE(quoted);
  EXPECT_EQ(*quoted, "> 原文\n链接 (" + kOrigin + "/topic/5)\n");
}

TEST(RichText, FragmentTheCheckRefusesIsAnError) {
  auto refused = fragmentText("<p>帖子</p><table><math><select><mtext><select></table>", ParseBudget{});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().message.empty());
}

// appendRich adds to what the string already holds and keeps the two spaces before b, whereas
// contentText drops the indentation in the pre case above.
TEST(RichText, AppendRichKeepsMarkupWhiteSpace) {
  const Document doc = Document::parse("<p>a\n  <em>b</em></p>");
  const Node* p = firstChild(doc.root(), [](const Node& n) { return n.isElement("p"); });
  ASSERT_NE(p, nullptr);
  std::string out = "pre:";
  appendRich(out, *p);
  EXPECT_EQ(out, "pre:a\n  b\n");
}

// A reference is expanded at the start of the text or after white space or an opening bracket,
// ASCII or full-width. "a/topic/8" fails this because a letter comes before the slash, and a
// vertical tab does not count as white space here. Something must also follow the second slash, so
// "/topic/" stays unchanged.
TEST(RichText, ExpandEndpointRefs) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"/topic/1", kOrigin + "/topic/1"},
      {"see /user/5.", "see " + kOrigin + "/user/5."},
      {"(/topic/2)", "(" + kOrigin + "/topic/2)"},
      {"（/topic/3）和", "（" + kOrigin + "/topic/3）和"},
      {"[/user/4]", "[" + kOrigin + "/user/4]"},
      {"x\n/topic/9?floor=2 y", "x\n" + kOrigin + "/topic/9?floor=2 y"},
      {"a/topic/8", "a/topic/8"},
      {"/forum/3", "/forum/3"},
      {"/topic/", "/topic/"},
      {"/topics/1", "/topics/1"},
      {"\v/topic/1", "\v/topic/1"},
      {"/topic/1 /user/2", kOrigin + "/topic/1 " + kOrigin + "/user/2"},
      {"无链接", "无链接"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandEndpointRefs(c.in), c.want) << c.in;
    // Expanding twice must change nothing more: in the result "/topic/1" comes right after the
    // origin, so it no longer stands at a place where a reference can begin.
    EXPECT_EQ(expandEndpointRefs(expandEndpointRefs(c.in)), c.want) << c.in;
  }
}

// The replacement is done by hand; siteLinkRe itself says what it must give, on texts made of
// the pieces that matter to the pattern.
TEST(RichText, ExpandEndpointRefsAgreesWithSiteLinkRe) {
  // Pieces also join into references: "(", "/topic", "/" and "1" give "(/topic/1". The \xff byte
  // makes some texts invalid UTF-8, on which both ways must still agree.
  const std::string pieces[] = {"/topic/", "/user/", "/topic", "/forum/", "1", "x?floor=2", " ", "\t", "\n", "\r", "\v",
                                "(", ")", "[", "]", "\uFF08", "\uFF09", "中文", "a", "/", "\xff"};
  // Groups 1 and 2 of the pattern are put back with the origin between them. RE2 treats a
  // backslash in the rewrite string as special, so the origin must not contain one.
  std::string rewrite = "\\1" + kOrigin + "\\2";
  // The fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
  std::mt19937 rnd(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rnd() % 12);
    for (int k = 0; k < n; ++k) text += pieces[rnd() % std::size(pieces)];
    std::string want = text;
    re2::RE2::GlobalReplace(&want, siteLinkRe(), rewrite);
    ASSERT_EQ(expandEndpointRefs(text), want) << text;
  }
}

}  // namespace
}  // namespace quorvan::parse
