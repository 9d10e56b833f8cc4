// The notifications page. The site has no inbox: a private message is a notification that
// carries a "reply to sender" action, so both readers work on the same items.
#include <string>

#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/readers.h"
#include "parse/urlref.h"

namespace quorvan::parse {
namespace {

bool isElementWithClass(const Node& n, std::string_view cls) {
  return n.kind == NodeKind::Element && hasClass(n, cls);
}

const Node* firstWithClass(const Node& n, std::string_view cls) {
  return firstChild(n, [cls](const Node& x) { return isElementWithClass(x, cls); });
}

// An item without a content element gives an empty string, the same as one whose content is blank;
// callers cannot tell the two apart.
std::string trimmedContent(const Node& item) {
  const Node* content = firstWithClass(item, "notification-content");
  return content ? std::string(trimSpace(contentText(*content))) : std::string();
}

}  // namespace

// Both the class and the "/user/" prefix are required, so a post-title link to something else is
// not taken for the sender. Null when there is no such link.
const Node* notificationSender(const Node& li) {
  return firstChild(li, [](const Node& n) {
    return n.isElement("a") && hasClass(n, "post-title") && attr(n, "href").starts_with("/user/");
  });
}

// Every failed step returns a default ReplyTarget, and only the last line sets its third member to
// true. The link's path must have exactly two segments, "notify" and one that contains a number,
// which becomes the uid.
ReplyTarget notificationReplyTarget(const Node& li) {
  const Node* action = firstChild(li, [](const Node& n) {
    // Either the class or the visible label is enough to recognise the link.
    return n.isElement("a") && (hasClass(n, "notification-reply-action") || normalizeSpaces(text(n)) == "回复TA");
  });
  if (!action) return {};
  // Entities are decoded before parsing: an "&amp;" left between query parameters would make the
  // next key "amp;quote", and the quote would not be found.
  std::optional<URLRef> ref = parseURLRef(decodeEntities(attr(*action, "href")));
  if (!ref) return {};
  std::vector<std::string_view> segs = pathSegments(ref->path);
  if (segs.size() != 2 || segs[0] != "notify") return {};
  std::string uid = firstNumber(segs[1]);
  if (uid.empty()) return {};
  return {std::move(uid), queryValue(ref->rawQuery, "quote"), true};
}

std::vector<core::Message> parsePrivateMessagesHTML(const Page& page) {
  const Document& doc = page.document();
  std::vector<core::Message> out;
  // Only "notification-item" is required here: message items have come without "post-item".
  for (const Node* item : children(doc.root(), [](const Node& n) {
         return n.isElement("li") && hasClass(n, "notification-item");
       })) {
    ReplyTarget target = notificationReplyTarget(*item);
    // Without a usable reply target the item is an ordinary notification, not a message.
    if (!target.found) continue;
    core::Message m;
    m.ID = attr(*item, "data-id");
    m.Unread = hasClass(*item, "unread");
    m.FromUID = std::move(target.uid);
    m.Quote = std::move(target.quote);
    if (const Node* sender = notificationSender(*item)) {
      m.From = normalizeSpaces(text(*sender));
      if (m.FromUID.empty()) m.FromUID = userIDFromHref(attr(*sender, "href"));
    }
    m.Content = trimmedContent(*item);
    // Must follow the assignment of Content, which stands in when the link carries no quote.
    if (m.Quote.empty()) m.Quote = m.Content;
    if (const Node* meta = firstWithClass(*item, "post-meta")) m.CreatedLabel = normalizeSpaces(text(*meta));
    // A message without content is dropped, even if its sender and quote were found.
    if (!m.Content.empty()) out.push_back(std::move(m));
  }
  return out;
}

// The order matters: kind and text are set from the item first, then a reply target overrides the
// kind and puts the sender in front. Sender "Ann" and content "hi" give "Ann: hi"; with an empty
// name the text stays "hi".
core::Notification parseNotificationItem(const Node& li) {
  core::Notification n;
  n.Kind = "通知";
  if (const Node* kind = firstWithClass(li, "notification-kind")) n.Kind = normalizeSpaces(text(*kind));
  n.Text = trimmedContent(li);
  if (notificationReplyTarget(li).found) {
    n.Kind = "私信";
    if (const Node* sender = notificationSender(li)) {
      std::string name = normalizeSpaces(text(*sender));
      if (!name.empty()) n.Text = name + ": " + n.Text;
    }
  }
  // Only site-relative topic links count; an absolute link to elsewhere is not the target.
  if (const Node* a = firstChild(li, [](const Node& x) { return x.isElement("a") && attr(x, "href").starts_with("/topic/"); }))
    n.URL = attr(*a, "href");
  return n;
}

// Stricter than the message reader, as it also requires "post-item".
std::vector<core::Notification> parseNotificationsHTML(const Page& page) {
  const Document& doc = page.document();
  std::vector<core::Notification> out;
  for (const Node* item : children(doc.root(), [](const Node& n) {
         return n.isElement("li") && hasClass(n, "post-item") && hasClass(n, "notification-item");
       })) {
    core::Notification n = parseNotificationItem(*item);
    // Kind starts with a default, so it is empty only when the item has a blank kind element; the
    // item is then dropped if its text is empty too.
    if (!n.Kind.empty() || !n.Text.empty()) out.push_back(std::move(n));
  }
  return out;
}

}  // namespace quorvan::parse
