// Placeholder bodies: these operations answer in demo mode (and a reply in API mode) only,
// until the real form posts and user pages replace this whole file.
#include "client/client.h"
#include "client/demo_data.h"

namespace quorvan::client {
namespace {
constexpr const char* kNotYet = "该功能暂不可用";
}

Status Client::Reply(const Context& ctx, const std::string& topicID, const std::string& content) {
  if (demo) return {};
  if (cfg.APIMode) return apiReply(ctx, topicID, content);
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

Result<std::vector<ActivityItem>> Client::UserActivity(const Context&, const std::string& tab) {
  if (demo) return demoActivity(tab);
  return fail(kNotYet);
}

}  // namespace quorvan::client
