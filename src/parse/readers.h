#pragma once
// The page readers: pure functions of a page (a body, parsed once for all the readers of it).
// They never fail; a missing element or a malformed value gives the empty result.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/records.h"
#include "parse/page.h"

namespace re2 {
class RE2;
}

namespace quorvan::parse {

struct Node;

// Tokens and forms.
std::string parseCSRFToken(const Page& page);
std::string extractCSRFInput(const Page& page);
std::string extractTopicID(const Page& page);
struct replyForm {
  std::string action;
  std::map<std::string, std::string> fields;
  std::string contentField;
};
Result<replyForm> parseReplyForm(const Page& page);
// Whether the page is a login page: it has a form with a password field.
bool isLoginPage(const Page& page);

// Topic lists.
std::vector<core::Topic> parseTopicsHTML(const Page& page);
core::Topic parseTopicItem(const Node& li);

// Topic pages.
core::TopicPage parseTopicHTML(const Page& page);
core::Post parsePostItem(const Node& li);
std::string contentText(const Node& n);
void appendRich(std::string& out, const Node& n);
std::string expandEndpointRefs(std::string_view text);
// A post body sent as an HTML fragment (the JSON:API's rendered "contentHtml"), read as a topic
// page's post body is. The markup check's refusal, or why the budget ended the parse ("context
// canceled" when the user stopped it), is the error.
Result<std::string> fragmentText(std::string_view html, const ParseBudget& budget);
// Site paths (/topic/..., /user/...) at the start of a text or after white space, "(", "（" or "[".
const re2::RE2& siteLinkRe();

// Forums and check-in.
std::vector<core::Forum> parseForumsHTML(const Page& page);
struct CheckinStatus {
  std::string phrase;
  bool found = false;
};
CheckinStatus parseCheckinStatus(std::string_view body);

// Messages, notifications, activity.
std::vector<core::Message> parsePrivateMessagesHTML(const Page& page);
std::vector<core::Notification> parseNotificationsHTML(const Page& page);
core::Notification parseNotificationItem(const Node& li);
std::vector<core::ActivityItem> parseActivityHTML(const Page& page, const std::string& kind);
core::ActivityItem parseActivityItem(const Node& li, const std::string& kind);
struct ReplyTarget {
  std::string uid;
  std::string quote;
  bool found = false;
};
ReplyTarget notificationReplyTarget(const Node& li);
const Node* notificationSender(const Node& li);
std::string clipWords(std::string_view text, std::size_t limit);

}  // namespace quorvan::parse
