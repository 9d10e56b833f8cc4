// The four topic lists and the one list function behind them.
#include "client/client.h"
#include "client/demo_data.h"
#include "client/paths.h"
#include "core/utf8text.h"

namespace quorvan::client {

Result<std::vector<core::Topic>> Client::Topics(const Context& ctx, std::int64_t page) {
  return topicsPath(ctx, cfg.Endpoints.Topics, page);
}

Result<std::vector<core::Topic>> Client::FeaturedTopics(const Context& ctx, std::int64_t page) {
  return topicsPath(ctx, cfg.Endpoints.Featured.empty() ? "/topic_featured" : cfg.Endpoints.Featured, page);
}

Result<std::vector<core::Topic>> Client::Footprints(const Context& ctx, std::int64_t page) {
  return topicsPath(ctx, cfg.Endpoints.Footprints.empty() ? "/unread_topic_notice_footprint" : cfg.Endpoints.Footprints,
                    page);
}

Result<std::vector<core::Topic>> Client::ForumTopics(const Context& ctx, const std::string& forumID,
                                                       std::int64_t page) {
  const std::string id(core::trimSpace(forumID));
  if (id.empty()) return Topics(ctx, page);
  return topicsPath(ctx, "/forum/" + pathSegmentEscape(id), page);
}

Result<std::vector<core::Topic>> Client::topicsPath(const Context& ctx, const std::string& path, std::int64_t page) {
  if (demo) return demoTopics();
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  // Only the latest list has a JSON:API form; every other list stays on the HTML site.
  if (cfg.APIMode && path == cfg.Endpoints.Topics) return apiTopics(ctx, page);
  return topicsPage(ctx, path, page);
}

}  // namespace quorvan::client
