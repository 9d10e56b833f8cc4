// Learning a CSRF token from a site page.
#include "client/client.h"
#include "parse/readers.h"

namespace quorvan::client {

// An empty result is not an error: the page held no token, and the one known before stays. The
// form input is tried first, then the more general reader.
Result<std::string> Client::fetchCSRF(const Context& ctx, const std::string& path) {
  auto answer = request(ctx, "GET", path, "", "");
  if (!answer) return std::unexpected(answer.error());
  auto page = readPage(*answer);
  if (!page) return std::unexpected(page.error());
  std::string token = parse::extractCSRFInput(**page);
  if (token.empty()) token = parse::parseCSRFToken(**page);
  if (!token.empty()) csrf = token;
  return token;
}

// Best effort: a failed request or page leaves the current token untouched and reports nothing.
void Client::ensureCSRF(const Context& ctx) {
  auto answer = request(ctx, "GET", "/", "", "");
  if (!answer) return;
  auto page = readPage(*answer);
  if (!page) return;
  if (std::string token = parse::parseCSRFToken(**page); !token.empty()) csrf = token;
}

}  // namespace quorvan::client
