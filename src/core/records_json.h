#pragma once
// JSON forms of the records. Decoding: keys match without regard to case, unknown keys are
// ignored, absent keys and null leave the zero value; a wrong type (quoted number, fraction
// for an integer, time without offset, ...) fails the whole decode.
#include <nlohmann/json.hpp>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/records.h"

namespace quorvan::inline core {

Result<Topic> decodeTopic(const nlohmann::json& j);
Result<Post> decodePost(const nlohmann::json& j);
Result<Forum> decodeForum(const nlohmann::json& j);
Result<Message> decodeMessage(const nlohmann::json& j);
Result<Notification> decodeNotification(const nlohmann::json& j);
Result<ActivityItem> decodeActivityItem(const nlohmann::json& j);

// A JSON array of records; anything but an array (or null, which gives an empty list) fails.
// stop, when given, is asked every 1,024 records and ends the decode ("context canceled").
template <class T>
Result<std::vector<T>> decodeList(const nlohmann::json& j, Result<T> (*one)(const nlohmann::json&),
                                  const Context* stop = nullptr) {
  std::vector<T> out;
  if (j.is_null()) return out;
  if (!j.is_array()) return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into array");
  out.reserve(j.size());
  for (const auto& e : j) {
    if (stop && out.size() % 1024 == 1023 && stop->checkStop()) return failStopped();
    auto r = one(e);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// The member of an object whose key matches name without regard to case (the last such
// member, as the decoder would keep it), or nullptr.
const nlohmann::json* memberCI(const nlohmann::json& obj, std::string_view name);

nlohmann::json toJSON(const Topic& t);
nlohmann::json toJSON(const Post& p);
nlohmann::json toJSON(const Forum& f);
nlohmann::json toJSON(const Message& m);
nlohmann::json toJSON(const Notification& n);
nlohmann::json toJSON(const ActivityItem& a);

}  // namespace quorvan::inline core
