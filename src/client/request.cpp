// requestRef: one site request with the session headers, and the JSON-answer test.
#include <nlohmann/json.hpp>

#include "client/client.h"
#include "client/http_session.h"
#include "client/paths.h"
#include "core/json_text.h"
#include "core/utf8text.h"

namespace quorvan::client {
Result<Answer> Client::requestRef(const Context& ctx, const std::string& method, const std::string& path,
                                  const std::string& contentType, const std::string& body, const std::string& referer) {
  const std::string base = BaseURL();
  auto url = normalizeRequestURL(base + path);
  if (!url) return std::unexpected(url.error());

  HttpRequest req;
  req.method = method;
  req.url = std::move(*url);
  req.body = body;
  req.headers.emplace_back("User-Agent", cfg.UserAgent);
  req.headers.emplace_back("Accept", "application/json, text/html;q=0.9");
  if (method == "POST") {
    // Posts look like the site's own in-page script requests.
    req.headers.emplace_back("X-Requested-With", "XMLHttpRequest");
    req.headers.emplace_back("Origin", base);
    if (!referer.empty()) req.headers.emplace_back("Referer", referer);
  }
  if (std::string token = csrfToken(); !token.empty()) req.headers.emplace_back("X-CSRF-Token", token);
  if (!contentType.empty()) req.headers.emplace_back("Content-Type", contentType);

  auto answer = http->send(ctx, std::move(req));
  if (!answer) return std::unexpected(answer.error());

  // A fresh token cookie is learned whatever the status, so a refused post still teaches it.
  for (const Cookie& c : answer->setCookies)
    if (c.name == "bbs_csrf" && !c.value.empty()) csrf = c.value;

  if (answer->status < 200 || answer->status > 299)
    return fail("HTTP " + std::to_string(answer->status) + ": " + std::string(core::trimSpace(answer->body)));
  Answer a{std::move(answer->body), std::move(answer->contentType), std::move(answer->url), {}, {}};
  a.budget.ctx = &ctx;
  a.budget.time = pageTime;
  return a;
}

Result<const parse::Page*> readPage(const Answer& a) {
  // (A page read before the answer's body moved would point at the old place.)
  if (!a.page || (*a.page && (**a.page).body().data() != a.body.data()))
    a.page = std::make_shared<const Result<parse::Page>>(parse::Page::read(a.body, a.budget));
  if (!*a.page) return std::unexpected(a.page->error());
  return &**a.page;
}

bool answerStopped(const Answer& a) { return a.budget.ctx && a.budget.ctx->checkStop(); }

bool isJSONAnswer(const Answer& a) {
  return a.contentType.find("json") != std::string::npos || jsonShape(a.body) != JSONShape::invalid;
}

Result<std::optional<nlohmann::json>> answerJSON(const Answer& a) {
  if (!isJSONAnswer(a)) return std::nullopt;
  auto read = readJSON(a.body, a.budget.ctx);
  if (read.doc) return std::optional(std::move(*read.doc));
  // A document beyond the reader's bounds, or one the user stopped, is the answer's error; one
  // that does not parse is left to the operation (which reads it as a page, mostly).
  if (read.failure == JSONFailure::syntax) return std::nullopt;
  return std::unexpected(std::move(read.error));
}

}  // namespace quorvan::client
