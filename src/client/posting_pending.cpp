// Placeholder bodies: these operations answer in demo mode only, and API mode reads the
// latest list and topics from the HTML site, until the real form posts, user pages and
// JSON:API requests replace this whole file.
#include "client/client.h"
#include "client/demo_data.h"

namespace quorvan::client {
namespace {
constexpr const char* kNotYet = "该功能暂不可用";
}

Status Client::Reply(const Context&, const std::string&, const std::string&) {
  if (demo) return {};
  return fail(kNotYet);
}

Result<std::string> Client::NewTopic(const Context&, const std::string&, const std::string&, const std::string&) {
  if (demo) return std::string();
  return fail(kNotYet);
}

Result<std::vector<Forum>> Client::Forums(const Context&) {
  if (demo) return demoForums();
  return fail(kNotYet);
}

Result<std::string> Client::Checkin(const Context&) {
  if (demo) return std::string(kDemoCheckin);
  return fail(kNotYet);
}

Result<std::vector<Message>> Client::Messages(const Context&) {
  if (demo) return demoMessages();
  return fail(kNotYet);
}

Result<std::string> Client::SendMessage(const Context&, const std::string&, const std::string&, const std::string&) {
  if (demo) return std::string(kDemoMessageSent);
  return fail(kNotYet);
}

Result<std::vector<Notification>> Client::Notifications(const Context&) {
  if (demo) return demoNotifications();
  return fail(kNotYet);
}

Result<std::vector<client::Topic>> Client::apiTopics(const Context& ctx, std::int64_t page) {
  return topicsPage(ctx, cfg.Endpoints.Topics, page);
}

Result<TopicPage> Client::apiTopic(const Context& ctx, const std::string& id) { return topicPage(ctx, id); }

Result<std::vector<ActivityItem>> Client::UserActivity(const Context&, const std::string& tab) {
  if (demo) return demoActivity(tab);
  return fail(kNotYet);
}

}  // namespace quorvan::client
