// The user's activity tabs (own topics, replies, favourites, notifications). Items are
// topic-list items with extras, or notification items mixed in.
#include <string>
#include <unordered_set>

#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

// Turns the list items of an activity page into core::ActivityItem values. parseActivityHTML
// selects the items, has parseActivityItem read each one, and drops blanks and repeats.
// Notification items take a separate path and keep their own kind; the others are read as topics
// first, then gaps are filled from the item's markup.
bool isTimeSpan(const Node& n) { return n.isElement("span") && !attr(n, "data-performance-time").empty(); }

core::ActivityItem fromNotification(const Node& li) {
  core::Notification n = parseNotificationItem(li);
  core::ActivityItem a;
  a.Kind = n.Kind;
  a.Title = n.Text;
  a.Text = n.Text;
  a.URL = normalizeSiteURL(n.URL);
  TopicRef ref = topicRefFromURL(n.URL);
  a.TopicID = std::move(ref.id);
  a.Floor = ref.floor;
  a.CreatedAt = n.CreatedAt;
  return a;
}

// Reads a.URL, so it must run after the URL is set; it replaces any TopicID taken from the topic.
void setTopicRef(core::ActivityItem& a) {
  TopicRef ref = topicRefFromURL(a.URL);
  a.TopicID = std::move(ref.id);
  a.Floor = ref.floor;
}

}  // namespace

// Malformed bytes count as one character each and are kept as they are.
std::string clipWords(std::string_view text, std::size_t limit) {
  std::string s = normalizeSpaces(text);
  if (limit == 0) return {};  // no room even for the ellipsis
  std::size_t chars = 0, cut = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) {
    // cut marks the end of the first limit - 1 characters, leaving one for the ellipsis. With
    // limit 3, "abcd" becomes "ab…", while "abc" never passes the limit and returns whole.
    if (chars == limit - 1) cut = i;
    if (++chars > limit) {
      s.resize(cut);
      return s + "…";
    }
  }
  return s;
}

core::ActivityItem parseActivityItem(const Node& li, const std::string& kind) {
  if (hasClass(li, "notification-item")) return fromNotification(li);

  core::Topic t = parseTopicItem(li);
  core::ActivityItem a;
  a.ID = t.ID;
  a.Kind = kind;
  a.Title = t.Title;
  a.URL = normalizeSiteURL(t.URL);
  a.TopicID = t.ID;
  a.CreatedAt = t.UpdatedAt;
  if (!a.URL.empty()) {
    setTopicRef(a);
  } else if (const Node* link = firstChild(li, [](const Node& n) {
               return n.isElement("a") && attr(n, "href").find("/topic/") != std::string_view::npos;
             })) {
    a.URL = normalizeSiteURL(attr(*link, "href"));
    setTopicRef(a);
  }
  if (a.Title.empty()) {
    if (const Node* title = firstChild(li, [](const Node& n) {
          return n.kind == NodeKind::Element && (hasClass(n, "post-title") || hasClass(n, "post-content-title"));
        }))
      a.Title = text(*title);
  }
  if (const Node* body = firstChild(li, [](const Node& n) {
        return n.kind == NodeKind::Element && (hasClass(n, "post-content") || hasClass(n, "notification-content"));
      }))
    a.Text = contentText(*body);
  // Last resort for a title, placed after the body is read because it clips that text to 80
  // characters, ellipsis included.
  if (a.Title.empty()) a.Title = clipWords(a.Text, 80);
  if (const Node* span = firstChild(li, isTimeSpan)) applyTimestamp(a.CreatedAt, attr(*span, "data-performance-time"));
  return a;
}

std::vector<core::ActivityItem> parseActivityHTML(const Page& page, const std::string& kind) {
  const Document& doc = page.document();
  std::vector<core::ActivityItem> out;
  std::unordered_set<std::string> seen;
  for (const Node* li : children(doc.root(), [](const Node& n) { return n.isElement("li") && hasClass(n, "post-item"); })) {
    core::ActivityItem a = parseActivityItem(*li, kind);
    if (a.URL.empty() && a.Title.empty() && a.Text.empty()) continue;
    // Text is not part of the key: items alike in kind, URL and title count as one even if their
    // texts differ, and the first on the page is kept.
    if (!seen.insert(a.Kind + "|" + a.URL + "|" + a.Title).second) continue;
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace quorvan::parse
