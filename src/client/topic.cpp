// Opening one topic.
#include "client/client.h"
#include "client/demo_data.h"

namespace quorvan::client {

Result<TopicPage> Client::Topic(const Context& ctx, const std::string& id, const std::vector<std::int64_t>& near) {
  if (demo) return demoTopic(id);
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  if (cfg.APIMode) {
    auto got = apiTopic(ctx, id);
    if (!got) return std::unexpected(got.error());
    TopicPage page = normalizeTopicResult(id, std::move(got->posts), std::move(got->topic));
    page.more = std::move(got->more);
    // A batch of the floors named but not sent comes with the topic, the rest afterwards.
    if (auto s = nextPostBatch(ctx, page, near); !s) return std::unexpected(s.error());
    return page;
  }
  return topicPage(ctx, id);
}

}  // namespace quorvan::client
