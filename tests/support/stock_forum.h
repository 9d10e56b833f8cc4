#pragma once
// A discussion served through the forum's JSON:API on the loopback fake site, in the two shapes
// the client meets: the one the site's own front end sends (every post included, with its
// "content") and a stock server's, whose discussion document names every post but includes
// only the first ones, and whose posts carry only their rendered "contentHtml" for a reader who
// may not edit them; the rest are fetched from /api/posts?filter[id]=….
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_site.h"

namespace quorvan::testing {

struct StockPost {
  std::string id;
  std::int64_t number = 0;  // 0: the attribute is left out
  std::optional<std::string> content;
  std::optional<std::string> contentHtml;
};

struct StockDiscussion {
  std::string id = "7";
  std::string title = "主题";
  std::vector<StockPost> posts;
  std::size_t included = 20;       // the first posts that the discussion document sends along
  std::set<std::string> alsoIncluded;  // ids of further posts it sends along (the last one, say)
  std::set<std::string> withheld;  // ids the posts endpoint leaves out of its answers
  int postsStatus = 200;           // another status: the posts endpoint fails with it
};

// n posts with ids from firstID and numbers from 1, each with only a rendered body
// "<p>第 N 楼</p>" (the stock shape), or only a "content" of "第 N 楼" (the site's own).
std::vector<StockPost> stockPosts(int n, int firstID = 9001, bool htmlOnly = true);

// The discussion document and a posts document of the given posts (each with its author,
// user "1", included).
std::string discussionDocument(const StockDiscussion& d);
std::string postsDocument(const std::vector<const StockPost*>& posts);

// Serves d at /api/discussions/<id> and the posts endpoint at /api/posts, in the order of the
// ids asked for; what d holds is copied now.
void serveStock(FakeSite& site, StockDiscussion d);

// The ids that a recorded request of the posts endpoint asked for, in order.
std::vector<std::string> askedIDs(const RecordedRequest& r);

}  // namespace quorvan::testing
