// Opening one topic.
#include "client/client.h"
#include "client/demo_data.h"

namespace quorvan::client {

Result<TopicPage> Client::Topic(const Context& ctx, const std::string& id) {
  if (demo) return demoTopic(id);
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  if (cfg.APIMode) {
    auto got = apiTopic(ctx, id);
    if (!got) return std::unexpected(got.error());
    return normalizeTopicResult(id, std::move(got->posts), std::move(got->topic));
  }
  return topicPage(ctx, id);
}

}  // namespace quorvan::client
