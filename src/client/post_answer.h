#pragma once
// The small JSON object that the site answers a form post with.
#include <cstdint>
#include <optional>
#include <string>

#include "client/client.h"

namespace quorvan::client {

struct postAnswer {
  std::int64_t ok = 0;  // 0 means refused; a JSON boolean reads as 1 or 0
  std::string message;
  std::string error;
  std::string topicID;  // new-topic answers
  std::string tip;      // private-message answers
};

// Which members the operation's answer has: the others are ignored like unknown keys.
enum class answerForm { plain, newTopic, message };

// The answer as that record, or nothing when it is not a JSON answer or does not decode
// (a member of the wrong type, a number with a fraction, anything but an object or null).
std::optional<postAnswer> decodePostAnswer(const Answer& a, answerForm form);

// The refusal text: the site's "message", else its "error", else the fallback.
std::string refusalText(const postAnswer& p, const char* fallback);

}  // namespace quorvan::client
