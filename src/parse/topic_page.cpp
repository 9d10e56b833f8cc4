// A topic page: title, forum, and one post per floor.
#include <string>

#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

bool isElementWithClass(const Node& n, std::string_view cls) { return n.kind == NodeKind::Element && hasClass(n, cls); }

bool isPostEntry(const Node& n) {
  return n.isElement("li") && hasClass(n, "post-item") && hasClass(n, "post-entry");
}

// attr() returns an empty view for a missing attribute too, so the span must carry a value, not
// just the name.
bool isTimeSpan(const Node& n) { return n.isElement("span") && !attr(n, "data-performance-time").empty(); }

std::string breadcrumbForum(const Node& root) {
  const Node* crumb = firstChild(root, [](const Node& n) { return isElementWithClass(n, "breadcrumb"); });
  if (!crumb) return {};
  const Node* link = firstChild(*crumb, [](const Node& n) {
    return n.isElement("a") && attr(n, "href").starts_with("/forum/") && attr(n, "href").size() >= 7;
  });
  return link ? normalizeSpaces(text(*link)) : std::string();
}

}  // namespace

core::Post parsePostItem(const Node& li) {
  core::Post p;
  std::string_view id = attr(li, "id");
  // "post-12" gives "12"; an id without the prefix is kept whole.
  if (id.size() >= 5 && id.starts_with("post-")) id.remove_prefix(5);
  p.ID = id;
  p.Floor = atoi(attr(li, "data-floor"));

  if (const Node* author = firstChild(li, [](const Node& n) { return n.isElement("a") && hasClass(n, "post-author"); })) {
    p.Author = normalizeSpaces(text(*author));
    p.AuthorID = userIDFromHref(attr(*author, "href"));
  }
  // Without an ID from the author link, the first run of digits in the badge's text serves: "UID
  // 42" gives "42". With no badge the ID stays empty.
  if (p.AuthorID.empty()) {
    if (const Node* badge = firstChild(li, [](const Node& n) { return isElementWithClass(n, "user-uid-badge"); }))
      p.AuthorID = firstNumber(text(*badge));
  }
  // Covers both a missing author link and one whose text is blank.
  if (p.Author.empty()) p.Author = "匿名";

  // contentText() keeps the line breaks of the body, which text() would fold into spaces.
  if (const Node* body = firstChild(li, [](const Node& n) { return n.isElement("div") && hasClass(n, "post-content"); }))
    p.Content = contentText(*body);
  // applyTimestamp() leaves CreatedAt untouched when the value doesn't parse.
  if (const Node* span = firstChild(li, isTimeSpan)) applyTimestamp(p.CreatedAt, attr(*span, "data-performance-time"));
  return p;
}

core::TopicPage parseTopicHTML(const Page& html) {
  const Document& doc = html.document();
  const Node& root = doc.root();
  core::TopicPage page;
  if (const Node* h1 = firstChild(root, [](const Node& n) { return n.isElement("h1") && hasClass(n, "post-content-title"); }))
    page.topic.Title = text(*h1);
  page.topic.Category = breadcrumbForum(root);
  for (const Node* li : children(root, isPostEntry)) {
    // A post without content is dropped, so a post's index in the list need not follow its Floor,
    // which comes from the markup.
    core::Post p = parsePostItem(*li);
    if (!p.Content.empty()) page.posts.push_back(std::move(p));
  }
  // Has to follow the loop: it copies from the first post kept there, whose Author parsePostItem()
  // never leaves empty.
  if (!page.posts.empty()) page.topic.Author = page.posts.front().Author;
  return page;
}

}  // namespace quorvan::parse
