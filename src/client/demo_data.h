#pragma once
// The built-in answers of a demo client. Times are computed at the call, relative to the clock.
#include <string>
#include <vector>

#include "core/records.h"

namespace quorvan::client {

std::vector<Topic> demoTopics();
TopicPage demoTopic(const std::string& id);
std::vector<Forum> demoForums();
std::vector<Message> demoMessages();
std::vector<Notification> demoNotifications();
std::vector<ActivityItem> demoActivity(const std::string& tab);

inline constexpr const char* kDemoCheckin = "签到成功（演示模式）";
inline constexpr const char* kDemoMessageSent = "私信已发送（演示模式）";

}  // namespace quorvan::client
