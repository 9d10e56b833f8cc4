// Reading one page of a topic list from the site: a JSON answer or the HTML page.
#include <nlohmann/json.hpp>

#include "client/client.h"
#include "core/records_json.h"
#include "parse/readers.h"

namespace quorvan::client {
namespace {

// {"topics": [...]}; an object without the member is an empty list.
Result<std::vector<core::Topic>> decodeTopicsObject(const nlohmann::json& j, const Context* stop) {
  if (j.is_null()) return std::vector<core::Topic>{};
  // The error text does not reach the user from here: readTopicsAnswer drops it and tries the
  // answer as a page.
  if (!j.is_object()) return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into topic list answer");
  const auto* topics = memberCI(j, "topics");
  if (!topics) return std::vector<core::Topic>{};
  return decodeList<core::Topic>(*topics, decodeTopic, stop);
}

}  // namespace

Result<std::vector<core::Topic>> Client::topicsPage(const Context& ctx, const std::string& path, std::int64_t page) {
  std::string target = endpoint(path, "");
  // A path that already carries a query, such as /list?tab=new, gets "&p=2" and not a second
  // question mark.
  target += target.find('?') == std::string::npos ? "?" : "&";
  target += queryEscape(cfg.PageParam.empty() ? "p" : cfg.PageParam) + "=" + std::to_string(page);

  auto answer = request(ctx, "GET", target, "", "");
  if (!answer) return std::unexpected(answer.error());
  return readTopicsAnswer(*answer);
}

Result<std::vector<core::Topic>> readTopicsAnswer(const Answer& answer) {
  auto j = answerJSON(answer);
  if (!j) return std::unexpected(j.error());
  if (*j) {
    auto list = decodeList<core::Topic>(**j, decodeTopic, answer.budget.ctx);
    // A bare array was tried first; its error is dropped, since an object holding the array is
    // equally valid.
    if (!list) list = decodeTopicsObject(**j, answer.budget.ctx);
    // Asked before the list is looked at, so that a decode cut short by a stop is not taken for a
    // wrong shape and read again as HTML.
    if (answerStopped(answer)) return failStopped();
    if (list) return list;
  }
  // Reached by answers that are not JSON, do not parse, or decode in neither form.
  auto html = readPage(answer);
  if (!html) return std::unexpected(html.error());
  return parse::parseTopicsHTML(**html);
}

}  // namespace quorvan::client
