// Notifications and the user's activity feed.
#include "client/demo_data.h"
#include "client/paths.h"
#include "client/user_pages.h"
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::client {

// Answers notifications and the activity tabs from demo data, or from a site answer read as
// records or as an HTML page. UserActivity builds the notifications tab by calling Notifications
// and reshaping its records; the other tabs come from the user's own page, where the label chosen
// here goes to the HTML reader.
std::string activityTabLabel(std::string_view key) {
  if (key == "topics") return "主题";
  if (key == "replies") return "回帖";
  if (key == "favorites") return "收藏";
  return "通知";
}

Result<std::vector<Notification>> Client::Notifications(const Context& ctx) {
  if (demo) return demoNotifications();
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  auto path = userEndpoint(*this, cfg.Endpoints.Notifications, kUserPageFallback);
  if (!path) return std::unexpected(path.error());
  auto page = request(ctx, "GET", *path, "", "");
  if (!page) return std::unexpected(page.error());
  return listOrPage<Notification>(*page, "notifications", decodeNotification,
                                  [](const parse::Page& html) { return parse::parseNotificationsHTML(html); });
}

Result<std::vector<ActivityItem>> Client::UserActivity(const Context& ctx, const std::string& tab) {
  if (demo) return demoActivity(tab);
  // Held across the call to Notifications below, which takes the turn again; that works because
  // the lock is recursive.
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());

  if (tab == "notifications") {
    auto notes = Notifications(ctx);
    if (!notes) return std::unexpected(notes.error());
    std::vector<ActivityItem> items;
    items.reserve(notes->size());
    for (const auto& n : *notes) {
      auto ref = parse::topicRefFromURL(n.URL);
      // A notification has one text, which fills both Title and Text; the topic and floor come
      // from its link.
      items.push_back(ActivityItem{.ID = n.ID, .Kind = n.Kind, .Title = n.Text, .Text = n.Text, .URL = n.URL,
                                   .TopicID = ref.id, .Floor = ref.floor, .Read = n.Read, .CreatedAt = n.CreatedAt});
    }
    return items;
  }

  // The part of the bbs_auth cookie before its first dot: "42.abc" gives "42".
  const std::string uid = authUID();
  if (uid.empty()) return fail(kNoUID);
  const std::string userPath = "/user/" + pathSegmentEscape(uid);
  auto page = request(ctx, "GET", userPath + "?tab=" + queryEscape(tab), "", "");
  if (!page) return std::unexpected(page.error());
  bool fromHTML = false;
  auto items = listOrPage<ActivityItem>(*page, "", decodeActivityItem, [&](const parse::Page& html) {
    fromHTML = true;
    return parse::parseActivityHTML(html, activityTabLabel(tab));
  });
  if (!items) return items;
  // Only an HTML page without favourites leads to the second request; an empty list that did not
  // come through the HTML reader is final.
  if (fromHTML && tab == "favorites" && items->empty()) {
    // The site shows favourites inside the replies tab on some themes.
    if (auto replies = request(ctx, "GET", userPath + "?tab=replies", "", "")) {
      auto repliesHTML = readPage(*replies);
      if (!repliesHTML) return std::unexpected(repliesHTML.error());
      return parse::parseActivityHTML(**repliesHTML, "收藏");
    }
  }
  // Also reached when the replies request fails: the empty favourites list is then the result, not
  // an error.
  return items;
}

}  // namespace quorvan::client
