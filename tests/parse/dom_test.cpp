/*
 * Exercises the tree that Document::parse builds and the helpers that read it: search, text,
 * classes, attributes, numbers, links, timestamps and entities. Most tests parse a short literal
 * page, reach a node with findTag and compare what a helper says about it, while the rest feed
 * strings straight to a helper through a table of cases. Nodes belong to their Document, so each
 * test keeps the document in scope for as long as it reads nodes. Refused parses are read through
 * status(), and their root can still be walked.
 */
#include "parse/dom.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/config.h"
#include "parse/markup_check.h"

namespace quorvan::parse {
namespace {

// Returns null when no element matches. Tests that dereference the result directly rely on a page
// that holds the tag, or on the body element that the parser adds by itself.
const Node* findTag(const Node& root, std::string_view tag) {
  return firstChild(root, [&](const Node& n) { return n.isElement(tag); });
}

TEST(DomParse, NodeModel) {
  // The page mixes letter case and quoting on purpose: names come out in lower case, while values
  // keep their case and have references decoded, so data-X='1 &amp; 2' reads as key data-x with
  // value "1 & 2".
  const std::string page =
      "<!DOCTYPE html><!-- c --><HTML><body><DIV Class=\"a\" data-X='1 &amp; 2' id=q>"
      "x &lt; y<My-Widget Foo=bar></my-widget>\n  <svg><![CDATA[raw]]></svg></DIV></body></HTML>";
  const Document doc = Document::parse(page);
  const Node& root = doc.root();
  EXPECT_EQ(root.kind, NodeKind::Document);
  ASSERT_NE(root.firstChild, nullptr);
  EXPECT_EQ(root.firstChild->kind, NodeKind::Doctype);
  EXPECT_EQ(root.firstChild->nextSibling->kind, NodeKind::Comment);
  EXPECT_EQ(root.firstChild->nextSibling->data, " c ");

  const Node* div = findTag(root, "div");
  ASSERT_NE(div, nullptr);
  // Must stop the test on failure, as the lines below index attrs up to 2.
  ASSERT_EQ(div->attrs.size(), 3u);
  EXPECT_EQ(div->attrs[0].key, "class");
  EXPECT_EQ(div->attrs[1].key, "data-x");
  EXPECT_EQ(div->attrs[1].value, "1 & 2");
  EXPECT_EQ(div->attrs[2].key, "id");
  EXPECT_EQ(div->parent->data, "body");

  const Node* t = div->firstChild;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, NodeKind::Text);
  EXPECT_EQ(t->data, "x < y");
  const Node* widget = t->nextSibling;
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isElement("my-widget"));
  EXPECT_EQ(attr(*widget, "foo"), "bar");
  // White space between elements is an ordinary text node.
  ASSERT_NE(widget->nextSibling, nullptr);
  EXPECT_EQ(widget->nextSibling->kind, NodeKind::Text);
  EXPECT_EQ(widget->nextSibling->data, "\n  ");
  const Node* svg = widget->nextSibling->nextSibling;
  ASSERT_NE(svg, nullptr);
  EXPECT_TRUE(svg->isElement("svg"));
  ASSERT_NE(svg->firstChild, nullptr);
  // A CDATA section is character data only inside foreign content such as svg, and it shows up as
  // an ordinary text node without its markers.
  EXPECT_EQ(svg->firstChild->kind, NodeKind::Text);
  EXPECT_EQ(svg->firstChild->data, "raw");
}

TEST(DomParse, TreeOutlivesTheBody) {
  // The input is overwritten with '#' and then destroyed before the tree is read, so a name, value
  // or text that still pointed into it would show up as wrong bytes or as a sanitizer report. The
  // mixed-case names also check that an unknown HTML element and an svg element are both stored in
  // lower case.
  const Document doc = [] {
    std::string body = "<x-Tag Data-A=b>t</x-Tag><svg><feDropShadow/></svg>";
    Document d = Document::parse(body);
    body.assign(body.size(), '#');
    return d;
  }();
  const Node* x = findTag(doc.root(), "x-tag");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(attr(*x, "data-a"), "b");
  EXPECT_EQ(x->firstChild->data, "t");
  EXPECT_NE(findTag(doc.root(), "fedropshadow"), nullptr);
}

TEST(DomParse, DeepNestingIsCappedAndStillReadable) {
  std::string page;
  // None of the 3000 divs is closed, so each nests in the one before and the text sits at the very
  // bottom.
  for (int i = 0; i < 3000; ++i) page += "<div>";
  page += "deep";
  const Document doc = Document::parse(page);
  int maxDepth = 0;
  // Depth is the number of ancestors, so the document node has 0. The bound below allows one more
  // than the cap, and the text check shows that capping the depth loses no text.
  walk(doc.root(), [&](const Node& n) {
    int d = 0;
    for (const Node* p = n.parent; p; p = p->parent) ++d;
    maxDepth = std::max(maxDepth, d);
  });
  EXPECT_LE(maxDepth, Document::kMaxDepth + 1);
  EXPECT_EQ(text(doc.root()), "deep");
}

TEST(DomParse, RefusedPagesGiveTheDocumentNodeAndTheReason) {
  std::string deep;
  for (int i = 0; i < 300000; ++i) deep += "<span>";
  const Document doc = Document::parse(deep);
  ASSERT_FALSE(doc.status());
  EXPECT_EQ(doc.status().error().message, kTooDeepMessage);
  // A refused parse still yields a document node, only without children, so callers can search it
  // or take its text without a null check.
  EXPECT_EQ(doc.root().kind, NodeKind::Document);
  EXPECT_EQ(doc.root().firstChild, nullptr);
  EXPECT_EQ(text(doc.root()), "");
  EXPECT_TRUE(Document::parse("<p>x</p>").status());
}

TEST(DomParse, MemoryLimitStopsTheParserCleanly) {
  std::string page;
  // One unit is 28 bytes, so the page is 84,000 bytes of markup, already more than the 65,536
  // bytes of memory allowed below.
  for (int i = 0; i < 3000; ++i) page += "<p class=\"a b\">some text</p>";
  // Far below what the page needs: the parser is left where it ran out of memory (the
  // sanitizers check that nothing leaks or is touched after).
  const Document starved = Document::parse(page, MarkupLimits{}, 64 * 1024);
  ASSERT_FALSE(starved.status());
  EXPECT_EQ(starved.status().error().message, kTooLargeMessage);
  EXPECT_EQ(starved.root().firstChild, nullptr);
  // The same page under the default limits parses, which pins the refusal on the memory limit.
  // Counting all 3000 paragraphs shows that nothing was dropped on the way.
  const Document fed = Document::parse(page);
  ASSERT_TRUE(fed.status());
  EXPECT_EQ(children(fed.root(), [](const Node& n) { return n.isElement("p"); }).size(), 3000u);
}

// Should a page that the markup check let through lead the parser into one of its own asserts,
// the parse ends with the page refused, not the program; once the parse is over, an abort
// ends the program as ever.
TEST(DomParse, AParserAssertEndsTheParseNotTheProgram) {
  const std::string page = "<table><math><select><mtext><select></table>";
  ASSERT_FALSE(checkMarkup(page).status);  // the check refuses it; here it goes to the parser as if passed
  const MarkupCheck passed;
  const Document doc = Document::parse(page, passed, nullptr, Document::Builder::html5Parser);
  ASSERT_FALSE(doc.status());
  EXPECT_EQ(doc.status().error().message, kTooComplexMessage);
  EXPECT_EQ(doc.root().firstChild, nullptr);
  // A parse right after the one that was cut short must work as usual, so the early end may leave
  // no state behind that spoils the next.
  const Document next = Document::parse("<table><select><option>a</select></table>", passed, nullptr,
                                        Document::Builder::html5Parser);
  EXPECT_TRUE(next.status());

  // The abort has to happen in a child process, or it would end the test run. The child parses
  // once, so that whatever guards a parse has been set up and taken down, then aborts. It never
  // leaves the block, so it cannot go on to run other tests.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    (void)Document::parse("<p>x</p>", passed, nullptr, Document::Builder::html5Parser);
    std::abort();
  }
  int status = 0;
  // The wait collects the child and fills status. WTERMSIG has a meaning only once WIFSIGNALED is
  // true, hence the assert between them.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
}

TEST(DomParse, DocumentsStayIntactTogether) {
  // Each document owns its memory: many alive at once, moved around, then read.
  std::vector<Document> docs;
  // Nothing is reserved, so the vector moves the documents already in it each time it grows, and
  // their nodes must survive that. Every page has its own id and text (number 7 gives "d7" and
  // "t7"), so mixed-up memory would show.
  for (int i = 0; i < 40; ++i) docs.push_back(Document::parse("<div id=d" + std::to_string(i) + ">t" +
                                                               std::to_string(i) + "</div>"));
  for (int i = 0; i < 40; ++i) {
    const Node* div = findTag(docs[static_cast<std::size_t>(i)].root(), "div");
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(attr(*div, "id"), "d" + std::to_string(i));
    EXPECT_EQ(text(*div), "t" + std::to_string(i));
  }
}

TEST(DomParse, EmptyAndGarbageBodiesGiveATree) {
  // The second body needs its explicit length of 6: it starts with a NUL, and without the length
  // the string would be empty.
  for (std::string body : {std::string(), std::string("\0\xff\xfe<\0a", 6), std::string("<<<>>>&&&;")}) {
    const Document doc = Document::parse(body);
    EXPECT_EQ(doc.root().kind, NodeKind::Document);
    EXPECT_NE(findTag(doc.root(), "body"), nullptr);
  }
}

TEST(DomText, Cases) {
  struct Case {
    const char* html;
    const char* want;
  } cases[] = {
      {"<p>a<br>b</p>", "a b"},
      {"<p>a</p><p>b</p>", "a b"},
      {"<span>a</span><span>b</span>", "ab"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "ab"},
      {"x<script>s</script><style>y</style><noscript>n</noscript><div><svg><g><text>v</text></g></svg></div>z",
       "x z"},
      {"<p> \n\t&nbsp;\u200b </p>", ""},
      {"a\u200bb", "ab"},
      {"<div>  lots   of\u3000space </div>", "lots of space"},
  };
  for (const auto& c : cases) {
    const Document doc = Document::parse(c.html);
    EXPECT_EQ(text(*findTag(doc.root(), "body")), c.want) << c.html;
  }
}

TEST(DomText, NormalizeSpaces) {
  // Any run of white space, Unicode spaces included, becomes one space, and the ends are trimmed.
  // Here space, no-break space, space between a and b shrink to one, and the zero-width space is
  // removed so that the line break after it counts as trailing.
  EXPECT_EQ(normalizeSpaces(" a \u00a0 b\u2003c\u200b\n"), "a b c");
  EXPECT_EQ(normalizeSpaces("\u200b \u200b"), "");
  EXPECT_EQ(normalizeSpaces("\x85x\xe3\x80\x80y"), "\x85x y");  // a lone 0x85 byte is not U+0085
  // Bytes that are not valid UTF-8 pass through unchanged.
  EXPECT_EQ(normalizeSpaces("\xff \xfe"), "\xff \xfe");
}

TEST(DomClass, HasClass) {
  const Document doc = Document::parse(
      "<li class=\"  post-item  topic-pinned \" class=\"other\">t</li><li>u</li>");
  const Node* li = findTag(doc.root(), "li");
  ASSERT_NE(li, nullptr);
  EXPECT_TRUE(hasClass(*li, "post-item"));
  EXPECT_TRUE(hasClass(*li, "topic-pinned"));
  // Names match as whole words and by exact case, and only the first of two class attributes
  // counts.
  EXPECT_FALSE(hasClass(*li, "post"));
  EXPECT_FALSE(hasClass(*li, "item"));
  EXPECT_FALSE(hasClass(*li, "Post-Item"));
  EXPECT_FALSE(hasClass(*li, "other"));
  // A text node and an element without a class both answer false, so callers need not check first.
  EXPECT_FALSE(hasClass(*li->firstChild, "post-item"));
  EXPECT_FALSE(hasClass(*li->nextSibling, "post-item"));
  // A no-break space separates class names here, although HTML itself splits them only at ASCII
  // white space.
  const Document nb = Document::parse("<p class=\"a\u00a0b\">x</p>");
  EXPECT_TRUE(hasClass(*findTag(nb.root(), "p"), "b"));
}

TEST(DomAttr, FirstValueAndPresence) {
  const Document doc = Document::parse("<input name=x checked value=\"\">");
  const Node* in = findTag(doc.root(), "input");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(attr(*in, "name"), "x");
  // An absent attribute reads as empty, just like one with an empty value; hasAttr is what tells
  // the two apart.
  EXPECT_EQ(attr(*in, "missing"), "");
  EXPECT_TRUE(hasAttr(*in, "checked"));
  EXPECT_TRUE(hasAttr(*in, "value"));
  EXPECT_FALSE(hasAttr(*in, "missing"));
}

TEST(DomSearch, FirstChildAndChildren) {
  const Document doc = Document::parse("<div class=k id=o><div class=k id=i><p>x</p></div></div><div class=k id=z></div>");
  const auto isK = [](const Node& n) { return n.kind == NodeKind::Element && hasClass(n, "k"); };
  const Node* outer = firstChild(doc.root(), isK);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(attr(*outer, "id"), "o");
  // Despite its name, firstChild tests the start node before its descendants, whereas children
  // leaves the start node out.
  EXPECT_EQ(firstChild(*outer, isK), outer);
  EXPECT_EQ(firstChild(*outer, [](const Node& n) { return n.isElement("table"); }), nullptr);

  std::vector<std::string> ids;
  for (const Node* n : children(doc.root(), isK)) ids.emplace_back(attr(*n, "id"));
  // Matches come in document order, an outer element before those inside it.
  EXPECT_EQ(ids, (std::vector<std::string>{"o", "i", "z"}));
  EXPECT_EQ(children(*outer, isK).size(), 1u);  // never the start node itself
}

TEST(DomNumbers, Atoi) {
  // White space around the number is trimmed, Unicode spaces included; the rest must be an
  // optional sign and ASCII digits, or the result is 0. Values out of range stop at the nearest
  // limit. A result of 0 therefore does not tell a real zero from bad input.
  struct Case {
    const char* in;
    std::int64_t want;
  } cases[] = {
      {" 42 ", 42},
      {"-3", -3},
      {"+7", 7},
      {"12 apples", 0},
      {"", 0},
      {"-", 0},
      {"1 2", 0},
      {"\u00a09\u3000", 9},
      {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"１２", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(atoi(c.in), c.want) << c.in;
}

TEST(DomNumbers, FirstNumber) {
  EXPECT_EQ(firstNumber("uid: 1374 (5)"), "1374");
  EXPECT_EQ(firstNumber("no digits"), "");
  // Full-width digits are not digits here, so the first ASCII run is "3".
  EXPECT_EQ(firstNumber("１２3４"), "3");
  // The literal is split so that the hex escapes do not swallow the digits after them.
  EXPECT_EQ(firstNumber("\xff" "12\xfe" "3"), "12");
}

TEST(DomLinks, NormalizeSiteURL) {
  const std::string origin = core::kDefaultSiteOrigin;
  // Only rooted /topic/ and /user/ paths get the site origin; /forum/3 and relative links stay as
  // they are. A link starting with two slashes gets https. White space is trimmed and &amp;
  // decoded on the way.
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"", ""},
      {"#reply", "#reply"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"https://x.org/topic/1", "https://x.org/topic/1"},
      {"http://x.org/", "http://x.org/"},
      {"/forum/3", "/forum/3"},
      {"topic/3", "topic/3"},
      {"?p=2", "?p=2"},
      {"//cdn.x.org/a.png", "https://cdn.x.org/a.png"},
      {"  /topic/9?floor=2 ", origin + "/topic/9?floor=2"},
      {"/user/5", origin + "/user/5"},
      {"/topic/1?a=1&amp;b=2", origin + "/topic/1?a=1&b=2"},
      {"HTTPS://x.org", "HTTPS://x.org"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeSiteURL(c.in), c.want) << c.in;
}

TEST(DomLinks, UserIDFromHref) {
  // The id is the path segment after /user/, whatever the host, and must be all digits once
  // percent-decoded: %31%32 gives "12". A broken escape, a control character or a port that is no
  // number voids the whole link.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/user/1374", "1374"},       {"/user/1374/", "1374"}, {"https://x.org/user/1374/topics", "1374"},
      {"/user/me", ""},             {"/user", ""},           {"/user/abc", ""},
      {"/users/12", ""},            {"/user/%31%32", "12"},  {"/user/12%zz", ""},
      {"/user/12\x01", ""},         {"http://x.org:ab/user/1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(userIDFromHref(c.in), c.want) << c.in;
}

TEST(DomLinks, TopicRefFromURL) {
  // Id and floor are read independently, so a link to another page can still yield a floor. The id
  // is the leading digits of its segment. A floor with a broken escape is skipped in favour of the
  // next one, but a broken escape in the fragment voids everything.
  struct Case {
    const char* in;
    TopicRef want;
  } cases[] = {
      {"/topic/101?floor=2", {"101", 2}},
      {"https://x.org/topic/101-some-title", {"101", 0}},
      {"/user/5?floor=3", {"", 3}},
      {"/topic/101?floor=x", {"101", 0}},
      {"/topic/", {"", 0}},
      {"/topic/7?a=1&floor=+4&floor=9", {"7", 4}},
      {"/topic/7?floor=%zz&floor=5", {"7", 5}},
      {"/topic/7#x%", {"", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(topicRefFromURL(c.in), c.want) << c.in;
}

TEST(DomTime, TimestampRule) {
  core::Time t;
  applyTimestamp(t, "1700000000");
  EXPECT_TRUE(t.set);
  EXPECT_EQ(t.sec, 1700000000);
  EXPECT_EQ(t.nsec, 0);
  EXPECT_EQ(t.offset, core::localOffset(1700000000));
  const core::Time kept = t;
  // Anything but a whole integer in range leaves the time as it was. Unlike atoi, a leading space
  // is enough to refuse it.
  for (const char* bad : {"", "abc", " 1700000001", "1.5", "99999999999999999999"}) {
    applyTimestamp(t, bad);
    EXPECT_EQ(t, kept) << bad;
  }
  core::Time neg;
  applyTimestamp(neg, "-60");
  EXPECT_EQ(neg.sec, -60);
}

TEST(DomEntities, DecodeThroughParser) {
  // Exactly one level is decoded: &amp;amp; becomes &amp;. References without a semicolon count
  // too, so &notit; starts with the sign for &not. Tags in the input stay literal text.
  EXPECT_EQ(decodeEntities("a &amp;amp; &lt;b&gt; &#x4e2d;&copy &notit; </textarea> <i>"),
            "a &amp; <b> 中© ¬it; </textarea> <i>");
  EXPECT_EQ(decodeEntities("plain"), "plain");
  // HTML parsing drops a line break right after some start tags, such as textarea; the decoder
  // must keep it.
  EXPECT_EQ(decodeEntities("\nlead"), "\nlead");
}

TEST(DomBlockTags, ExactSet) {
  for (const char* t : {"p", "div", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "table",
                        "tr", "section", "article", "header", "footer", "hr"})
    EXPECT_TRUE(isBlockTag(t)) << t;
  // Matching is by exact case. As br is not in the set, the space it gives in text() does not come
  // from here.
  for (const char* t : {"br", "td", "th", "span", "a", "img", "code", "P", ""}) EXPECT_FALSE(isBlockTag(t)) << t;
}

}  // namespace
}  // namespace quorvan::parse
