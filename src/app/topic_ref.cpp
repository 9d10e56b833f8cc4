// Pure helpers of navigation: topic links, merging a fetched head into a list entry, and the
// mapping from a floor number to a post index.
#include <algorithm>

#include "app/state.h"
#include "core/decimal.h"

namespace quorvan::app {

TopicRef topicRefFromURL(std::string_view link) {
  TopicRef ref;
  // The text is searched rather than parsed as a URL, so site paths, full links and links with
  // odd schemes all give their id the same way.
  if (auto p = link.find("/topic/"); p != std::string_view::npos) {
    std::string_view rest = link.substr(p + 7);
    ref.id = std::string(rest.substr(0, rest.find_first_of("?&#/")));
  }
  if (auto p = link.find("floor="); p != std::string_view::npos) {
    std::string_view rest = link.substr(p + 6);
    ref.floor = parseDecimal(rest.substr(0, rest.find_first_of("&#"))).value_or(0);
  }
  return ref;
}

core::Topic mergeTopic(const core::Topic& base, const core::Topic& fetched) {
  core::Topic out = base;
  if (!fetched.Title.empty()) out.Title = fetched.Title;
  if (!fetched.Author.empty()) out.Author = fetched.Author;
  if (!fetched.Category.empty()) out.Category = fetched.Category;
  if (fetched.Replies > 0) out.Replies = fetched.Replies;
  if (fetched.Views > 0) out.Views = fetched.Views;
  if (!fetched.UpdatedAt.isZero()) out.UpdatedAt = fetched.UpdatedAt;
  return out;
}

std::int64_t floorToIndex(const std::vector<core::Post>& posts, std::int64_t floor) {
  for (std::size_t i = 0; i < posts.size(); ++i)
    if (posts[i].Floor == floor) return static_cast<std::int64_t>(i);
  const std::int64_t last = posts.empty() ? 0 : static_cast<std::int64_t>(posts.size()) - 1;
  // Callers pass floor 1 or more; a smaller one is kept in range all the same.
  return std::clamp<std::int64_t>(floor - 1, 0, last);
}

}  // namespace quorvan::app
