// The requests of API mode: the latest discussions, the discussions a search finds, one
// discussion, and a reply.
#include "client/client.h"
#include "client/jsonapi.h"
#include "client/post_answer.h"
#include "core/records_json.h"
#include "parse/readers.h"

namespace quorvan::client {

using nlohmann::json;

namespace {

// The site's list pages hold this many discussions; the request names only the offset.
constexpr std::int64_t kAPIPageSize = 20;

std::unexpected<Error> notJSON(const Answer& a) {
  return fail("JSON:API 返回非 JSON（Content-Type: " + a.contentType + "），可能是 Cloudflare 拦截");
}

struct apiError {
  std::string detail;
  std::string code;
};

// The "errors" of an error document; nothing when the answer is not one (any shape mismatch).
std::vector<apiError> errorsOf(const json& j) {
  if (!j.is_object()) return {};
  const json* errs = memberCI(j, "errors");
  if (!errs || !errs->is_array()) return {};
  std::vector<apiError> out;
  for (const auto& e : *errs) {
    apiError ae;
    if (!e.is_null()) {
      if (!e.is_object()) return {};
      for (auto [key, field] : {std::pair{"detail", &ae.detail}, std::pair{"code", &ae.code}}) {
        const json* m = memberCI(e, key);
        if (!m || m->is_null()) continue;
        if (!m->is_string()) return {};
        *field = m->get<std::string>();
      }
    }
    out.push_back(std::move(ae));
  }
  return out;
}

}  // namespace

Result<std::vector<core::Topic>> Client::apiTopics(const Context& ctx, std::int64_t page) {
  std::int64_t offset = (page - 1) * kAPIPageSize;
  auto a = request(ctx, "GET", "/api/discussions?page[offset]=" + std::to_string(offset), "", "");
  if (!a) return std::unexpected(a.error());
  if (!isJSONAnswer(*a)) return notJSON(*a);
  return parseDiscussionsDoc(a->body, a->budget.ctx);
}

Result<std::vector<core::Topic>> Client::apiSearch(const Context& ctx, const std::string& words, std::int64_t page) {
  const std::int64_t offset = (page - 1) * kAPIPageSize;
  auto a = request(ctx, "GET", "/api/discussions?filter[q]=" + queryEscape(words) + "&page[offset]=" + std::to_string(offset),
                   "", "");
  if (!a) return std::unexpected(a.error());
  if (!isJSONAnswer(*a)) return notJSON(*a);
  return parseDiscussionsDoc(a->body, a->budget.ctx);
}

Result<TopicPage> Client::apiTopic(const Context& ctx, const std::string& id) {
  auto a = request(ctx, "GET", "/api/discussions/" + id, "", "");
  if (!a) return std::unexpected(a.error());
  if (!isJSONAnswer(*a)) return notJSON(*a);
  return parseDiscussionDoc(a->body, a->budget.ctx, a->budget.time);
}

Status Client::apiReply(const Context& ctx, const std::string& topicID, const std::string& content) {
  if (csrfToken().empty()) ensureCSRF(ctx);
  auto a = request(ctx, "POST", "/api/posts", "application/vnd.api+json", apiReplyBody(topicID, content));
  if (!a) return std::unexpected(a.error());
  auto doc = answerJSON(*a);
  if (!doc) return std::unexpected(doc.error());
  if (!*doc) {
    // A session that expired is sent to the login page instead of the post being taken.
    auto page = readPage(*a);
    if (!page) return std::unexpected(page.error());
    if (parse::isLoginPage(**page)) return fail(kLoginExpired);
    return {};
  }
  if (auto errs = errorsOf(**doc); !errs.empty()) {
    const auto& e = errs.front();
    // The site's own words: the front end puts the operation's name before them.
    return fail(e.detail.empty() ? e.code : e.detail);
  }
  return {};
}

}  // namespace quorvan::client
