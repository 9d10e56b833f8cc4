#pragma once
// The small JSON object that the site answers a form post with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/client.h"

namespace quorvan::client {

struct postAnswer {
  std::int64_t ok = 0;  // 0 means refused; a JSON boolean reads as 1 or 0, a numeric string as its number
  std::string message;
  std::string error;
  std::string topicID;  // new-topic answers
  std::string tip;      // private-message answers
};

// Which members the operation's answer has: the others are ignored like unknown keys.
enum class answerForm { plain, newTopic, message };

// The error of a post that the site turned away to its login page.
inline constexpr const char* kLoginExpired = "未登录或登录已过期，请更新 Cookie";

// The error of a reply that the site answered with an ordinary page (ErrorKind::unconfirmed):
// it may or may not have taken it.
inline constexpr std::string_view kReplyUnconfirmed = "站点未确认回复";

// A post's answer by the posting rules: the record when it decodes; nothing for any other
// answer (JSON with a member of the wrong type, a number with a fraction, anything but an
// object or null; a page), which counts as taken; an error when the answer is the site's login
// page (the session has expired and the post went nowhere) or nests too deeply to be read.
Result<std::optional<postAnswer>> readPostAnswer(const Answer& a, answerForm form);

// The refusal text: the site's "message", else its "error", else the fallback.
std::string refusalText(const postAnswer& p, const char* fallback);

}  // namespace quorvan::client
