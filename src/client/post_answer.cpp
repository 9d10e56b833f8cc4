// Decoding of post answers. "ok" is meant to be a number, but some site pages answer
// {"ok": false, ...}; reading that as undecodable would report a refusal as success, so a
// boolean counts as its truth value. A numeric "topic_id" is taken as its decimal text.
#include <limits>

#include "client/post_answer.h"
#include "core/records_json.h"

namespace quorvan::client {

using nlohmann::json;

namespace {

// A JSON integer that fits int64; fractions, exponents and larger values do not.
std::optional<std::int64_t> integerOf(const json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

bool readString(const json& obj, std::string_view key, std::string& out) {
  const json* m = memberCI(obj, key);
  if (!m || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

}  // namespace

std::optional<postAnswer> decodePostAnswer(const Answer& a, answerForm form) {
  if (!isJSONAnswer(a)) return std::nullopt;
  json j = json::parse(a.body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  postAnswer p;
  if (j.is_null()) return p;
  if (!j.is_object()) return std::nullopt;

  if (const json* ok = memberCI(j, "ok"); ok && !ok->is_null()) {
    if (ok->is_boolean()) {
      p.ok = ok->get<bool>() ? 1 : 0;
    } else if (auto n = integerOf(*ok)) {
      p.ok = *n;
    } else {
      return std::nullopt;
    }
  }
  if (!readString(j, "message", p.message) || !readString(j, "error", p.error)) return std::nullopt;
  if (form == answerForm::newTopic) {
    const json* id = memberCI(j, "topic_id");
    if (id && !id->is_null()) {
      if (id->is_string()) {
        p.topicID = id->get<std::string>();
      } else if (auto n = integerOf(*id)) {
        p.topicID = std::to_string(*n);
      } else {
        return std::nullopt;
      }
    }
  }
  if (form == answerForm::message && !readString(j, "tip", p.tip)) return std::nullopt;
  return p;
}

std::string refusalText(const postAnswer& p, const char* fallback) {
  if (!p.message.empty()) return p.message;
  if (!p.error.empty()) return p.error;
  return fallback;
}

}  // namespace quorvan::client
