#pragma once
// The signed-in user's own pages: messages, notifications and the activity feed all live
// under the user's path, found through the "bbs_auth" cookie.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/client.h"
#include "core/records_json.h"

namespace quorvan::client {

inline constexpr const char* kNoUID = "无法从 cookie 解析当前用户 UID（需 bbs_auth）";
inline constexpr const char* kUserPageFallback = "/user/{uid}?tab=notifications";

// The template (or the fallback when it is empty) with every "{uid}" replaced by the current
// user's id in path-segment escaping.
Result<std::string> userEndpoint(const Client& c, const std::string& tmpl, const std::string& fallback);
// The page at the filled path read as private messages (a JSON answer or the HTML page).
Result<std::vector<Message>> messages(Client& c, const Context& ctx, const std::string& path);
// The kind label of an activity tab key: "主题", "回帖", "收藏", else "通知".
std::string activityTabLabel(std::string_view key);

// A JSON answer as an array of records or, failing that, an object holding the array under
// key; nothing when it is not a JSON answer or neither form decodes; an error when it nests
// too deeply to be read.
template <class T>
Result<std::optional<std::vector<T>>> decodeListAnswer(const Answer& a, std::string_view key,
                                                       Result<T> (*one)(const nlohmann::json&)) {
  auto doc = answerJSON(a);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) return std::nullopt;
  const nlohmann::json& j = **doc;
  if (auto list = decodeList(j, one, a.budget.ctx)) return std::optional(std::move(*list));
  if (answerStopped(a)) return failStopped();
  if (key.empty() || !j.is_object()) return std::nullopt;
  const nlohmann::json* m = memberCI(j, key);
  if (!m) return std::optional(std::vector<T>{});
  if (auto list = decodeList(*m, one, a.budget.ctx)) return std::optional(std::move(*list));
  if (answerStopped(a)) return failStopped();
  return std::nullopt;
}

// A user page's answer read as a list: the JSON list (decodeListAnswer), else the HTML page
// read by readHTML.
template <class T, class ReadHTML>
Result<std::vector<T>> listOrPage(const Answer& a, std::string_view key, Result<T> (*one)(const nlohmann::json&),
                                  ReadHTML readHTML) {
  auto list = decodeListAnswer<T>(a, key, one);
  if (!list) return std::unexpected(list.error());
  if (*list) return std::move(**list);
  auto html = readPage(a);
  if (!html) return std::unexpected(html.error());
  return readHTML(**html);
}

}  // namespace quorvan::client
