// Topic list pages: one "li.post-item" per topic, with a title link and a meta line.
#include <string>
#include <unordered_set>

#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

// The id is whatever follows the first "/topic/" up to a "?"; fragments and further
// segments stay, as the site never puts them on list links.
std::string topicIDFromTitleHref(std::string_view h) {
  constexpr std::string_view marker = "/topic/";
  auto at = h.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = h.substr(at + marker.size());
  return std::string(rest.substr(0, rest.find('?')));
}

void readMetaSpan(core::Topic& t, const Node& meta, const Node& span) {
  if (hasClass(span, "post-forum-meta")) {
    if (const Node* a = firstChild(span, [](const Node& n) { return n.isElement("a"); }))
      t.Category = text(*a);
    return;
  }
  if (std::string_view when = attr(span, "data-performance-time"); !when.empty()) {
    applyTimestamp(t.UpdatedAt, when);
    return;
  }
  if (span.parent != &meta) return;
  const Node* a = firstChild(span, [](const Node& n) { return n.isElement("a"); });
  if (a && attr(*a, "href").starts_with("/user/") && t.Author.empty()) {
    t.Author = normalizeSpaces(text(*a));
    if (t.Author.empty()) t.Author = "匿名";
    t.AuthorID = userIDFromHref(attr(*a, "href"));
  } else if (t.Replies == 0 && firstChild(span, [](const Node& n) { return n.isElement("svg"); })) {
    // The icon's own text never reaches text(), so a count span reads as the bare number.
    t.Replies = atoi(text(span));
  }
}

}  // namespace

core::Topic parseTopicItem(const Node& li) {
  core::Topic t;
  t.Pinned = hasClass(li, "topic-pinned");
  if (const Node* link = firstChild(li, [](const Node& n) { return n.isElement("a") && hasClass(n, "post-title"); })) {
    std::string_view h = attr(*link, "href");
    t.ID = topicIDFromTitleHref(h);
    t.URL = normalizeSiteURL(h);
    t.Title = text(*link);
  }
  const Node* meta = firstChild(li, [](const Node& n) { return n.kind == NodeKind::Element && hasClass(n, "post-meta"); });
  if (!meta) return t;
  for (const Node* span : children(*meta, [](const Node& n) { return n.isElement("span"); }))
    readMetaSpan(t, *meta, *span);
  return t;
}

std::vector<core::Topic> parseTopicsHTML(const Page& page) {
  const Document& doc = page.document();
  const Node* scope = firstChild(doc.root(), [](const Node& n) { return n.isElement("ul") && hasClass(n, "post-list"); });
  if (!scope) scope = &doc.root();
  std::vector<core::Topic> out;
  std::unordered_set<std::string> seen;
  for (const Node* li : children(*scope, [](const Node& n) { return n.isElement("li") && hasClass(n, "post-item"); })) {
    core::Topic t = parseTopicItem(*li);
    if (t.ID.empty() || t.Title.empty() || !seen.insert(t.ID).second) continue;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace quorvan::parse
