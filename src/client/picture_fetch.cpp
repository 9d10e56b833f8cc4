// Fetching a picture: its address checked, no cookie beyond the site's own host, the site's
// origin as the Referer, redirects by the session's rules.
#include "client/picture_fetch.h"

#include "client/client.h"
#include "client/cookie_jar.h"
#include "client/http_session.h"
#include "client/paths.h"
#include "core/ascii_case.h"

namespace quorvan::client {

namespace {

// The scheme in lower case and what follows "://", or empty when there is none.
std::pair<std::string, std::string_view> splitScheme(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  return {lowerASCII(url.substr(0, colon)), url.substr(colon + 3)};
}

}  // namespace

PictureURLCheck checkPictureURL(std::string_view base, std::string_view url) {
  const auto [scheme, rest] = splitScheme(url);
  if (scheme != "http" && scheme != "https") return PictureURLCheck::invalid;
  const std::size_t end = rest.find_first_of("/?#");
  if (rest.substr(0, end).empty()) return PictureURLCheck::invalid;
  if (scheme == "http" && splitScheme(base).first == "https") return PictureURLCheck::insecure;
  return PictureURLCheck::ok;
}

std::string siteOrigin(std::string_view base) {
  const auto [scheme, rest] = splitScheme(base);
  if (scheme.empty()) return {};
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return scheme + "://" + lowerASCII(authority) + "/";
}

Result<PictureAnswer> Client::Picture(const Context& ctx, const std::string& url) {
  if (demo) return fail("演示模式不加载图片");
  const std::string base = BaseURL();
  if (checkPictureURL(base, url) != PictureURLCheck::ok) return fail("图片地址无效");
  auto normalized = normalizeRequestURL(url);
  if (!normalized) return std::unexpected(normalized.error());
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());

  HttpRequest req;
  req.method = "GET";
  req.url = std::move(*normalized);
  req.headers.emplace_back("User-Agent", cfg.UserAgent);
  req.headers.emplace_back("Accept", "image/webp,image/png,image/jpeg,image/gif;q=0.9,*/*;q=0.5");
  if (std::string origin = siteOrigin(base); !origin.empty()) req.headers.emplace_back("Referer", std::move(origin));
  // The site's cookies go to the site's own host only.
  if (auto site = cookieURL(base)) req.cookieHost = site->host;
  else req.cookieHost = "\n";  // no host is named so: no cookie at all

  auto answer = http->send(ctx, std::move(req));
  if (!answer) return std::unexpected(answer.error());
  if (answer->status < 200 || answer->status > 299) return fail("HTTP " + std::to_string(answer->status));
  return PictureAnswer{std::move(answer->body), answer->truncated};
}

}  // namespace quorvan::client
