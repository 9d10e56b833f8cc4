// Learning a CSRF token from a site page.
#include "client/client.h"
#include "parse/readers.h"

namespace quorvan::client {

std::string Client::fetchCSRF(const Context& ctx, const std::string& path) {
  auto page = request(ctx, "GET", path, "", "");
  if (!page) return "";  // the operation that needed a token reports its own missing-token error
  std::string token = parse::extractCSRFInput(page->body);
  if (token.empty()) token = parse::parseCSRFToken(page->body);
  if (!token.empty()) csrf = token;
  return token;
}

void Client::ensureCSRF(const Context& ctx) {
  auto page = request(ctx, "GET", "/", "", "");
  if (!page) return;
  if (std::string token = parse::parseCSRFToken(page->body); !token.empty()) csrf = token;
}

}  // namespace quorvan::client
