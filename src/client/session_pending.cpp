// Placeholder bodies until the page readers and record decoders are in.
#include "client/client.h"

namespace quorvan::client {
namespace {
constexpr const char* kNotYet = "该功能暂不可用";
}

Result<std::vector<client::Topic>> Client::topicsPage(const Context&, const std::string&, std::int64_t) {
  return fail(kNotYet);
}
Result<TopicPage> Client::topicPage(const Context&, const std::string&) { return fail(kNotYet); }
TopicPage normalizeTopicResult(const std::string&, std::vector<Post> posts, client::Topic head) {
  return TopicPage{std::move(head), std::move(posts)};
}
std::string Client::fetchCSRF(const Context&, const std::string&) { return ""; }
void Client::ensureCSRF(const Context&) {}

}  // namespace quorvan::client
