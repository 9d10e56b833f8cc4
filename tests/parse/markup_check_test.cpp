// The markup check before parsing: hostile pages are refused with their reason and after a
// bounded number of counted steps; pages that only look deep (tags the rules close by
// themselves) pass; and the check's depth is never below the depth of the tree the parser
// builds, so that its limits bound the parser too.
#include "parse/markup_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/dom.h"
#include "support/repeat.h"

namespace quorvan::parse {
namespace {

using quorvan::testing::repeat;

// Units repeated up to (about) n bytes.
std::string fill(std::string_view unit, std::size_t bytes) { return repeat(unit, bytes / unit.size()); }

std::string numbered(std::string_view before, std::string_view after, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) {
    s += before;
    s += std::to_string(i);
    s += after;
  }
  return s;
}

constexpr std::size_t kBodyCap = 8 * 1024 * 1024;

// The most a refused check may have counted: the limit, plus what the one operation that
// passed it counts at most (a walk over the deepest stack and the list beside it).
std::uint64_t workBound(const MarkupLimits& l) {
  return l.maxWork + 16 * static_cast<std::uint64_t>(l.maxDepth) + 64;
}

struct Refused {
  const char* name;
  std::string body;
  std::string_view message;
};

TEST(MarkupCheck, HostilePagesAreRefusedWithTheirReason) {
  std::string attributes = "<a";
  for (int i = 0; attributes.size() < kBodyCap - 16; ++i) attributes += " x" + std::to_string(i);
  attributes += ">";
  const std::vector<Refused> cases = {
      {"300,000 nested spans", repeat("<span>", 300000), kTooDeepMessage},
      {"100,000 nested divs", repeat("<div>", 100000), kTooDeepMessage},
      {"8 MiB of nested divs", fill("<div>", kBodyCap), kTooDeepMessage},
      {"nested formatting", fill("<b>", kBodyCap), kTooDeepMessage},
      {"nested tables", fill("<table><tr><td>", kBodyCap), kTooDeepMessage},
      {"nested foreign elements", "<svg>" + fill("<g>", kBodyCap), kTooDeepMessage},
      {"nested templates", fill("<template>", kBodyCap), kTooDeepMessage},
      // In a select the parser drops <style>, so what follows is markup, not style text.
      {"selects inside templates", fill("<span><select/><mi><style><template/><font/></td><path><rp>", 200000),
       kTooDeepMessage},
      {"depth, then a stream of scans", repeat("<div>", 1500) + fill("<div></div>", kBodyCap), kTooDeepMessage},
      {"depth, then end tags that match nothing", repeat("<span>", 3000) + fill("</x>", kBodyCap / 8), kTooDeepMessage},
      // With a formatting element open, the parser looks for it in its stack for every
      // character of text.
      {"text after depth and a formatting element", repeat("<div>", 3000) + "<b>" + std::string(kBodyCap / 8, 'x'),
       kTooDeepMessage},
      {"text with a deep formatting element", repeat("<span>", 200) + "<i>" + std::string(kBodyCap / 2, 'x'),
       kTooComplexMessage},
      // Each paragraph opens again every formatting element closed before: quadratic nodes.
      {"reopened formatting elements", numbered("<p><b id=", ">t</p>", 5000), kTooLargeMessage},
      {"one tag of distinct attributes", attributes, kTooLargeMessage},
      {"millions of elements", fill("<br>", kBodyCap), kTooLargeMessage},
      {"millions of closed paragraphs", fill("<p>x</p>", kBodyCap), kTooLargeMessage},
  };
  const MarkupLimits limits;
  for (const Refused& c : cases) {
    const MarkupCheck got = checkMarkup(c.body);
    ASSERT_FALSE(got.status) << c.name;
    EXPECT_EQ(got.status.error().message, c.message) << c.name;
    EXPECT_LE(got.work, workBound(limits)) << c.name;
    EXPECT_LE(got.depth, limits.maxDepth + 1) << c.name;
  }
}

// Foreign elements named like the parser's table and select elements (a MathML <select> or
// <td> under a table) make it choose an insertion mode for an element that is not there; its
// next steps in that mode may pop past the bottom of its stack, where its own assert ends the
// program. Each is refused before the parser sees it; the same markup without the detour
// through foreign content passes.
TEST(MarkupCheck, ForeignElementsThatLeadTheParserAstrayAreRefused) {
  const std::vector<std::string> refused = {
      "<table><math><select><mtext><select></table>",
      "<table><math><td><mtext><select></table>",
      "<table><math><select><mtext><select></select><td>",
      "<table><svg><select><foreignObject><select></table>",
      "<table><math><tr><mi><select></select></table>",
      "<table><math><caption><mtext><select></table>",
      "<div><table><tr><td><math><select><mtext><select></table>",
      "<ul><li>帖子<table><math><select><mtext><select></table></li></ul>",
  };
  for (const std::string& page : refused) {
    const MarkupCheck check = checkMarkup(page);
    ASSERT_FALSE(check.status) << page;
    EXPECT_EQ(check.status.error().message, kTooComplexMessage) << page;
    const Document doc = Document::parse(page);
    ASSERT_FALSE(doc.status()) << page;
  }
  const std::vector<std::string> read = {
      "<table><select><option>a</select></table>",
      "<table><tr><td><select><option>a</select></td></tr></table>",
      "<table><tr><td><math><mi>x</mi><mtext>y</mtext></math></td></tr></table>",
      "<math><mtext><select><option>a</select></mtext></math>",
      "<table><math><mtext>x</mtext></math></table>",
      "<svg><foreignObject><table><tr><td>x</td></tr></table></foreignObject></svg>",
      "<select><option>a</option></select><table><math><mi>x</mi></math></table>",
  };
  for (const std::string& page : read) {
    EXPECT_TRUE(checkMarkup(page).status) << page;
    EXPECT_TRUE(Document::parse(page).status()) << page;
  }
}

// Pages the size of the body cap that only look nested: the rules close these tags by
// themselves, so the depth stays that of a flat page.
TEST(MarkupCheck, ImpliedEndsAreNotNesting) {
  struct Case {
    const char* name;
    std::string body;
    std::int64_t maxDepth;
  };
  const std::size_t items = 60000;
  const std::vector<Case> cases = {
      {"unclosed paragraphs", repeat("<p>x", items), 3},
      {"unclosed list items", "<ul>" + repeat("<li>x", items), 4},
      {"unclosed list items with inline markup", "<ul>" + repeat("<li><span>x</span><a href=#>y</a>", items), 5},
      {"unclosed options", "<select>" + repeat("<option>x", items), 4},
      {"unclosed option groups", "<select>" + repeat("<optgroup><option>x", items / 2), 5},
      {"unclosed cells", "<table><tr>" + repeat("<td>x", items), 6},
      {"unclosed rows", "<table>" + repeat("<tr><td>x", items / 2), 6},
      {"unclosed definitions", "<dl>" + repeat("<dt>a<dd>b", items / 2), 4},
      {"unclosed ruby texts", repeat("<ruby>a<rt>b<rp>c</ruby>", items / 3), 4},
      {"unclosed font in every paragraph", repeat("<p><font color=red>t", items / 2), 7},
      {"misnested bold and block", repeat("<b><div></b></div>", items / 2), 5},
      {"unclosed anchors", repeat("<a href=#>x", items), 4},
      {"self-closed foreign elements", "<svg>" + repeat("<path d=\"M0 0\"/>", items), 4},
      {"script with markup in strings", "<script>" + repeat("if (a<b) s = '<div><span>';", items) + "</script>", 3},
      {"unterminated comment", "<!--" + repeat("<div>", items), 2},
      {"plain text", std::string(kBodyCap, 'x'), 2},
      // In a select the parser drops every tag but a few: nothing nests.
      {"dropped tags in a select", "<select>" + fill("<div>", kBodyCap), 3},
      {"formatted text", repeat("<p><b>", 8) + std::string(kBodyCap / 2, 'x'), 11},
  };
  for (const Case& c : cases) {
    const MarkupCheck got = checkMarkup(c.body);
    EXPECT_TRUE(got.status) << c.name << ": " << (got.status ? "" : got.status.error().message);
    EXPECT_LE(got.depth, c.maxDepth) << c.name;
  }
}

TEST(MarkupCheck, DeepButBoundedPagesPass) {
  const MarkupCheck deep = checkMarkup(repeat("<div>", 3000) + "deep");
  EXPECT_TRUE(deep.status);
  EXPECT_EQ(deep.depth, 3002);  // with <html> and <body>
}

TEST(MarkupCheck, EachLimitHasItsMessage) {
  MarkupLimits tight;
  tight.maxDepth = 10;
  EXPECT_EQ(checkMarkup(repeat("<div>", 9), tight).status.error().message, kTooDeepMessage);
  EXPECT_TRUE(checkMarkup(repeat("<div>", 8), tight).status);

  tight = {};
  tight.maxNodes = 100;
  EXPECT_EQ(checkMarkup(repeat("<br>", 120), tight).status.error().message, kTooLargeMessage);
  EXPECT_TRUE(checkMarkup(repeat("<br>", 80), tight).status);

  tight = {};
  tight.maxAttributes = 10;
  EXPECT_EQ(checkMarkup(repeat("<i a=1 b=2>", 6), tight).status.error().message, kTooLargeMessage);

  tight = {};
  tight.maxWork = 20000;
  EXPECT_EQ(checkMarkup(repeat("<p></p>", 400), tight).status.error().message, kTooComplexMessage);
  EXPECT_TRUE(checkMarkup(repeat("<p></p>", 20), tight).status);

  tight = {};
  tight.maxSteps = 2000;
  EXPECT_EQ(checkMarkup(repeat("<p></p>", 400), tight).status.error().message, kTooComplexMessage);
  EXPECT_TRUE(checkMarkup(repeat("<p></p>", 20), tight).status);
}

// The pages that once passed the check and then held the parser for minutes: what follows the
// end tag of an element that the check took for markup while the parser read it as raw text
// (or the other way round) was hidden from the check by a comment opener or a quoted attribute
// value that does not end. The parser reads every one of these as raw text where the check
// must, so the deep markup after it is counted.
TEST(MarkupCheck, MarkupHiddenBehindRawTextIsCounted) {
  const std::string deep = repeat("<div>", 4500);  // beyond the depth limit
  const std::vector<Refused> cases = {
      {"style after a select", "<select><option>a</select><style><!--</style>" + deep, kTooDeepMessage},
      {"style after a select, a quote left open", "<select></select><style><a title=\"</style>" + deep + "\">",
       kTooDeepMessage},
      {"style after a frameset the parser ignores", "<p>x<frameset><style><!--</style>" + deep, kTooDeepMessage},
      {"title after a frameset the parser ignores", "<p>x<frameset><title><b class='</title>" + deep, kTooDeepMessage},
      {"script whose escaped text ends early", "<script><!--<script></script><!-- </script>" + deep, kTooDeepMessage},
      {"textarea that closes a select", "<select><textarea><!--</textarea>" + deep, kTooDeepMessage},
  };
  for (const Refused& c : cases) {
    const MarkupCheck got = checkMarkup(c.body);
    ASSERT_FALSE(got.status) << c.name;
    EXPECT_EQ(got.status.error().message, c.message) << c.name;
  }
  // And the other way round: what the parser takes for a comment is not markup, however deep
  // it looks (a style is raw text only where the parser inserts it: not in a select, not in
  // foreign content).
  for (std::string_view hidden : {"<!--!>", "<svg><style><!--</style>", "<select><style><!--</style>"}) {
    const MarkupCheck got = checkMarkup(std::string(hidden) + repeat("</div>", 50) + deep + "-->");
    EXPECT_TRUE(got.status) << hidden;
    EXPECT_LE(got.depth, 4) << hidden;
  }
}

// A character reference is the one character it stands for: white space where its value is
// (the parser's numbers wrap at 32 bits), which a frameset keeps as text; a value the parser
// reads as negative is refused, as the check cannot say what the parser makes of it.
TEST(MarkupCheck, CharacterReferencesAreTheirCharacters) {
  for (std::string_view page : {"<frameset>&#10", "<frameset>&#x20;&Tab;", "<frameset>&NewLine;",
                                "<frameset>&#4294967306;", "<frameset>&#x10000000C;", "<table><colgroup>&#32;<col>",
                                "<head>&#9;<noscript>&#13;</noscript>", "<pre>&#10;x", "<pre>&#10;&#10;x"}) {
    const MarkupCheck check = checkMarkup(page);
    ASSERT_TRUE(check.status) << page;
    const Document doc = Document::parse(page);
    ASSERT_TRUE(doc.status()) << page;
    std::uint64_t nodes = 0;
    walk(doc.root(), [&](const Node& n) { nodes += n.kind != NodeKind::Document; });
    EXPECT_GE(check.nodes, nodes) << page;
  }
  for (std::string_view page : {"&#4294967295;", "<p>&#x80000000"}) {
    const MarkupCheck check = checkMarkup(page);
    ASSERT_FALSE(check.status) << page;
    EXPECT_EQ(check.status.error().message, kTooComplexMessage) << page;
  }
  EXPECT_TRUE(checkMarkup("&amp;&#x4E2D;&#20013;&nbsp&#;&#x;&Tab&").status);
}

// The check's depth against the depth of the tree the parser builds, for repeated units that
// exercise the rules it follows (closing by start tags, formatting elements opened again,
// tables, selects, templates, frames, foreign content and its exits, raw text).
TEST(MarkupCheck, DepthIsNeverBelowTheParsersTree) {
  const std::vector<std::string> units = {
      "<p><div>", "<div><p>", "<p><table>", "<li><ul>", "<ul><li>", "<dt><dl>", "<dl><dd>",
      "<h1><h2>", "<button><button>", "<form><form>", "<option><optgroup>", "<select><option><p>",
      "<select><div><style>", "<select/><template><b>", "<table><td><table>", "<table><caption><table>",
      "<table><colgroup><td>", "<table><div><td>", "<template><td><div>", "<template><caption>x",
      "<td><font/>", "<caption><strong>", "<ul><td>", "<ruby><rb>", "<ruby><rtc><rt>", "<a><a>x",
      "<nobr><nobr>x", "<p><b>1</p>", "<p><b x=1>1</p>", "<b><div></b>", "<b><p></b></p>", "<i><b></i></b>x",
      "<object><b>", "<applet><i></applet>x", "<marquee><u>x", "<svg><g>", "<svg><desc><div>",
      "<svg><p>", "<svg><font color=red>", "<svg><font>", "<math><mi><div>", "<math><mi><mglyph>",
      "<math><annotation-xml><svg>", "<math><annotation-xml encoding=text/html><div>", "<svg><title><style>",
      "<frameset><p>", "<p><frameset>", "<noscript><b>", "<textarea><div>", "<title><b>", "<xmp><b>",
      "<iframe><b></iframe><b>", "<script><b></script><b>", "<!--<b>--><b>", "<!--><b>", "</div><b>",
      "<plaintext><b>", "<image><b>", "<isindex><b>", "<menuitem><b>", "<br/><span>", "<x-a><x-b>",
  };
  for (const std::string& unit : units) {
    const std::string body = repeat(unit + "x", 60);
    const MarkupCheck check = checkMarkup(body);
    ASSERT_TRUE(check.status) << unit;
    const Document doc = Document::parse(body);
    ASSERT_TRUE(doc.status()) << unit;
    std::int64_t treeDepth = 0;
    walk(doc.root(), [&](const Node& n) {
      std::int64_t d = 0;
      for (const Node* p = n.parent; p; p = p->parent) ++d;
      treeDepth = std::max(treeDepth, d);
    });
    // The tree counts the document node and leaves; the check counts open elements.
    EXPECT_GE(check.depth + 2, treeDepth) << unit;
  }
}

TEST(MarkupCheck, CountsAreLinearInTheBody) {
  // Plain pages cost a few steps per tag: far from the limit even at the size of the cap.
  std::string item =
      "<li class=\"post-item post-entry\" id=\"post-1\" data-floor=\"1\"><div class=\"post-head\">"
      "<a class=\"post-author\" href=\"/user/1\">name</a><span data-performance-time=\"1700000000\">1</span>"
      "</div><div class=\"post-content\"><p>这是一段回复。<a href=\"/topic/1\">/topic/1</a></p></div></li>\n";
  const MarkupCheck got = checkMarkup("<ul>" + fill(item, kBodyCap) + "</ul>");
  EXPECT_TRUE(got.status);
  EXPECT_LE(got.depth, 8);
  EXPECT_LT(got.work, MarkupLimits{}.maxWork / 2);
}

}  // namespace
}  // namespace quorvan::parse
