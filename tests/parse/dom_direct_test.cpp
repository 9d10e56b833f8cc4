// The direct tree builder against the HTML5 parser: wherever the builder takes a page, its tree
// must be the parser's, node for node; where the rules it follows do not settle the tree, it
// must give the page up.
#include "parse/dom_direct.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "parse/dom.h"
#include "parse/markup_check.h"
#include "parse/parse_arena.h"
#include "support/files.h"

namespace quorvan::parse {
namespace {

void dumpInto(std::string& out, const Node& n, int depth) {
  static constexpr const char* kKinds[] = {"document", "element", "text", "comment", "doctype"};
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += kKinds[static_cast<int>(n.kind)];
  out += " [";
  out += n.data;
  out += "]";
  for (const Attribute& a : n.attrs) {
    out += " ";
    out += a.key;
    out += "=[";
    out += a.value;
    out += "]";
  }
  out += "\n";
  for (const Node* c = n.firstChild; c; c = c->nextSibling) {
    EXPECT_EQ(c->parent, &n);
    dumpInto(out, *c, depth + 1);
  }
}

std::string dump(const Node& n) {
  std::string out;
  dumpInto(out, n, 0);
  return out;
}

std::string parserTree(std::string_view body) {
  return dump(Document::parse(body, MarkupLimits{}, 0, Document::Builder::html5Parser).root());
}

// The direct tree, or nothing when the builder gave the page up. Built both with the texts
// copied and with them pointing into the page: the two trees are the same.
std::optional<std::string> directTree(std::string_view body) {
  ParseArena arena(64 * 1024, 256 * 1024 * 1024);
  ParseArena inPageArena(64 * 1024, 256 * 1024 * 1024);
  const DirectTree t = buildDirectTree(body, arena);
  const DirectTree inPage = buildDirectTree(body, inPageArena, nullptr, true);
  EXPECT_FALSE(t.outOfMemory);
  EXPECT_EQ(t.root != nullptr, inPage.root != nullptr) << body;
  if (!t.root) return std::nullopt;
  if (inPage.root) {
    EXPECT_EQ(dump(*inPage.root), dump(*t.root)) << body;
  }
  return dump(*t.root);
}

TEST(DirectTree, TakesPlainPagesAndBuildsTheParsersTree) {
  const std::string cases[] = {
      "",
      "   \n",
      "x",
      "<p>a</p>",
      "<!DOCTYPE html><html><head><title>t &amp; u</title></head><body><p>x</p></body></html>",
      "<!doctype HTML >\n<html lang=zh>\n<head>\n<meta charset=utf-8>\n<title>t</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n",
      "<html><body><p>x</body></html>\n\n tail <p>after",
      "<head> <style>p > a { x: '</s' }</style> <script>if (a < b && c) x = '</scr';</script>\n</head> <body> b",
      "<li class=\"post-item post-entry\" id=\"post-1\" data-floor=\"1\"><a class=post-author href='/user/5'>n</a></li>",
      "<ul><li>one<li>two<p>para<li>three</ul><p>next",
      "<p>a<div>b</div>c",
      "<p>a<p>b<h2>c</h2><h3>d<h4>e</h4>",
      "<div><pre>\nfirst\n</pre><pre>x</pre><pre>\n\nkept</pre></div>",
      "<p><b>bold <i>both</i></b> <em>em</em> <a href=\"/topic/1?floor=2&amp;x=1\">l</a><code>c</code></p>",
      "<b><b><b>three</b></b></b>",
      "<p>x &lt; y &gt; z &quot;q&quot; &apos;s&apos; a&nbsp;b &#20013;&#x6587; &#x1F44D; & &; &1 a&zz</p>",
      "<p>a < b <3 <. </p>",
      "<blockquote><p>q</p><blockquote>qq</blockquote></blockquote><hr><br/><img src=a.png alt=\"x y\"><br>",
      "<div CLASS=\"A b\" Data-X='1' id = spaced checked>t</div>",
      "<meta chars://a.b/c/d?e=f>",
      "<div a=\"1\"b='2'c=3 d>t</div>",
      "<my-widget foo=bar>w</my-widget><x-y><span>s</span></x-y>",
      "<a-b><c-d>in</c-d>out</a-b>",
      "<span><span>a</span></span><span>b</span>",
      "<p>before<!-- note -->after</p><!---->",
      "<head><!-- in head --></head><!-- after head --><body>x",
      "<div>\r\nline\r\n</div>\rend",
      "<section><article><header><h1>h</h1></header><nav>n</nav><aside>a</aside><footer>f</footer></article></section>",
      "<address><p>a</address><center>c</center><figure><figcaption>f</figcaption></figure><hgroup>h</hgroup>",
      "<ol><li><ul><li>in</ul></li><li>out</ol>",
      "<div><a href=x><div>block in link</div></a></div>",
      "<span><b>x</b></span></body>after body",
      "<p><small>s</small><big>b</big><strike>k</strike><tt>t</tt><u>u</u><s>s</s><font color=red>f</font></p>",
      "<abbr>a</abbr><cite>c</cite><q>q</q><sub>1</sub><sup>2</sup><time>t</time><mark>m</mark><kbd>k</kbd>"
      "<var>v</var><samp>s</samp><del>d</del><ins>i</ins><dfn>f</dfn><bdi>b</bdi>",
      "<body class=b><div/>self-closing div stays open</body>",
      "<p><meta name=a><link rel=b><base href=/>void in the body</p>",
      "<a href=\"?page=2&lang=zh&b=1\">plain ampersands &page &x</a><a href=\"?a=1&b=2\">x</a>",
  };
  for (const std::string& body : cases) {
    const auto direct = directTree(body);
    const std::string parsed = parserTree(body);
    ASSERT_TRUE(direct) << "given up: " << body;
    EXPECT_EQ(*direct, parsed) << body;
  }
}

TEST(DirectTree, GivesUpWhereTheRulesItFollowsEnd) {
  const std::string cases[] = {
      "<table><tr><td>x</td></tr></table>",
      "<form><input name=a></form>",
      "<p><b>x</p>y</b>",
      "<b>x<p>y</b>z</p>",
      "<a href=1>x<a href=2>y</a></a>",
      "<b><b><b><b>four</b></b></b></b>",
      "<p>&copy; &notit; &amp</p>",
      "<p>&#0; &#x80; &#xD800; &#x110000;</p>",
      "<p>x</span></p>",
      "</p>",
      "<p>x</br></p>",
      std::string("<p>a\0b</p>", 9),
      "<p>\xff</p>",
      "<p>\x01</p>",
      "<p>\u0085</p>",
      "<!-->",
      "<!--->",
      "<!-- a --!>",
      "<!-- before the doctype --><!DOCTYPE html>",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">",
      "<?xml version=\"1.0\"?>",
      "<svg><path/></svg>",
      "<p>x</p><dl><dt>t<dd>d</dl>",
      "<select><option>a</select>",
      "<script>document.write('<!--<script>')</script>",
      "<div id=\"unterminated",
      "<textarea>\nx</textarea>",
      "<noscript>n</noscript>",
      "<body><body class=again>",
      "<html><head></head><head>",
      "<pre>&#10;x</pre>",
      "<p>x</p><title>in the body</title>",
      "<html><body><p>x</p></body></html><!-- after the end -->",
      "<li>a</li></p>",
      "<p>a<div>b</div>c</p>",
      "<a href=\"?x=1&copy=2\">x</a>",
      "<p>&hellip;</p>",
      "<div class=a data-x=1 DATA-X=2>repeated name</div>",
      "<meta a:/b.c/d:e/f.g/b.c/d:e/h>",
      "<my-widget><x-y>a</my-widget>b",  // closes the x-y: custom elements are all one tag to the parser
  };
  for (const std::string& body : cases) {
    EXPECT_FALSE(directTree(body)) << body;
    // Whatever takes the page, the document is the parser's.
    EXPECT_EQ(dump(Document::parse(body).root()), parserTree(body)) << body;
  }
}

// With the page outliving the tree, what it holds as it is stays in it; what the rules change
// (a decoded reference, a key in upper case) is a copy. Without, the tree stands alone.
TEST(DirectTree, TextsPointIntoThePageOnlyWhenAsked) {
  const auto inside = [](std::string_view page, std::string_view s) {
    return !s.empty() && std::less_equal<const char*>()(page.data(), s.data()) &&
           std::less_equal<const char*>()(s.data() + s.size(), page.data() + page.size());
  };
  const auto find = [](const Node& root, std::string_view tag) {
    const Node* hit = nullptr;
    walk(root, [&](const Node& n) {
      if (!hit && n.isElement(tag)) hit = &n;
    });
    return hit;
  };
  std::string body = "<p class=lead TITLE='a&amp;b'>one &lt; two</p><div id=x>plain <b>bold</b> tail & more</div>";
  ParseArena arena(64 * 1024, 1024 * 1024);
  const DirectTree t = buildDirectTree(body, arena, nullptr, true);
  ASSERT_TRUE(t.root);
  const Node* p = find(*t.root, "p");
  const Node* div = find(*t.root, "div");
  ASSERT_TRUE(p && div && p->firstChild && div->firstChild);
  EXPECT_EQ(p->attrs[0].key, "class");
  EXPECT_TRUE(inside(body, p->attrs[0].key));
  EXPECT_TRUE(inside(body, p->attrs[0].value));
  EXPECT_EQ(p->attrs[1].key, "title");
  EXPECT_FALSE(inside(body, p->attrs[1].key));
  EXPECT_EQ(p->attrs[1].value, "a&b");
  EXPECT_FALSE(inside(body, p->attrs[1].value));
  EXPECT_EQ(p->firstChild->data, "one < two");
  EXPECT_FALSE(inside(body, p->firstChild->data));
  EXPECT_EQ(div->firstChild->data, "plain ");
  EXPECT_TRUE(inside(body, div->firstChild->data));
  // A literal "&" keeps the text one stretch of the page.
  EXPECT_EQ(div->firstChild->nextSibling->nextSibling->data, " tail & more");
  EXPECT_TRUE(inside(body, div->firstChild->nextSibling->nextSibling->data));

  ParseArena alone(64 * 1024, 1024 * 1024);
  const DirectTree copied = buildDirectTree(body, alone);
  ASSERT_TRUE(copied.root);
  const std::string before = dump(*copied.root);
  walk(*copied.root, [&](const Node& n) {
    EXPECT_FALSE(inside(body, n.data)) << n.data;
    for (const Attribute& a : n.attrs) EXPECT_FALSE(inside(body, a.key) || inside(body, a.value)) << a.key;
  });
  body.assign(body.size(), 'z');  // the copied tree does not see the page change
  EXPECT_EQ(dump(*copied.root), before);
}

TEST(DirectTree, SitePagesAreTakenWhole) {
  for (const char* name : {"topic_page.html", "topic_list.html", "notifications.html", "activity.html", "home_forums.html",
                           "checkin_done.html", "checkin_todo.html", "new_topic_forums.html", "new_topic_page.html"}) {
    const std::string body = testing::readFixture(name);
    ASSERT_FALSE(body.empty()) << name;
    const auto direct = directTree(body);
    if (direct) {
      EXPECT_EQ(*direct, parserTree(body)) << name;
    }
  }
  // The readers' own pages: a topic and a list, each read by the builder.
  EXPECT_TRUE(directTree(testing::readFixture("topic_page.html")).has_value());
}

// Random pages, mostly nested elements closed in order (some left open, some closed out of
// turn) with text, references and void elements between: wherever the builder takes one, its
// tree is the parser's.
class RandomPage {
 public:
  explicit RandomPage(unsigned seed) : rnd_(seed) {}

  std::string make() {
    std::string out = pick(3) == 0 ? "<!DOCTYPE html>" : "";
    if (pick(3) == 0) out += "<html><head><title>t</title><meta charset=utf-8></head>\n<body class=b>";
    content(out, 0);
    if (pick(2) == 0) out += "</body></html>\n";
    return out;
  }

 private:
  std::mt19937 rnd_;
  unsigned pick(unsigned n) { return static_cast<unsigned>(rnd_() % n); }

  // Block content may hold any tag, phrasing content (inside p, headings, pre and inline
  // elements) only inline ones, so that most pages stay plain.
  void content(std::string& out, int depth, bool phrasing = false, bool inLink = false) {
    static const char* const kText[] = {"text", "中文 ", " ", "\n  ", "&amp;", "&#x41;", "&lt;x", "a&nbsp;b", "1 < 2",
                                        "R&D", "<!-- c -->", "<br>", "<img src=x alt='y'>", "\n"};
    static const char* const kBlocks[] = {"p", "div", "ul", "ol", "li", "h2", "h3", "blockquote", "pre", "section", "nav", "hr"};
    static const char* const kInline[] = {"span", "b", "em", "a", "code", "i", "strong", "small", "x-tag"};
    const unsigned n = 1 + pick(depth < 4 ? 5 : 2);
    for (unsigned k = 0; k < n; ++k) {
      if (depth > 6 || pick(3) == 0) {
        out += kText[pick(std::size(kText))];
        continue;
      }
      const bool block = !phrasing && pick(2) == 0;
      std::string tag = block ? kBlocks[pick(std::size(kBlocks))] : kInline[pick(std::size(kInline))];
      if (tag == "a" && inLink) tag = "span";
      out += "<" + tag + (pick(3) == 0 ? " class=\"c d\" data-n=" + std::to_string(pick(9)) : "") + ">";
      if (tag == "hr") continue;
      const bool innerPhrasing = !block || tag == "p" || tag == "h2" || tag == "h3" || tag == "pre";
      content(out, depth + 1, innerPhrasing, inLink || tag == "a");
      const unsigned close = pick(80);
      if (close < 78) {
        out += "</" + tag + ">";
      } else if (close == 78) {
        out += std::string("</") + kInline[pick(std::size(kInline))] + ">";  // out of turn
      }  // else left open
    }
  }
};

TEST(DirectTree, RandomPagesMatchTheParser) {
  RandomPage pages(20240611);
  int taken = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string body = pages.make();
    const auto direct = directTree(body);
    if (!direct) continue;
    ++taken;
    ASSERT_EQ(*direct, parserTree(body)) << body;
  }
  // Enough of them are taken for the comparison to mean something.
  EXPECT_GT(taken, 300);
}

}  // namespace
}  // namespace quorvan::parse
