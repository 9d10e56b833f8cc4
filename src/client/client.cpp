#include "client/client.h"

#include "client/http_session.h"
#include "client/paths.h"

namespace quorvan::client {

Client::Client(Config c, bool demoMode) : cfg(std::move(c)), demo(demoMode) {
  for (const Cookie& ck : parseCookieHeader(cfg.Cookie)) keepCookie(ck.name, ck.value);

  // The configured cookies go straight into the inner jar, host-only for the site's host, for
  // every path and the whole run, so that seeding is not reported as a change. Only the site's
  // host and its relatives may set cookies from then on. The demo sends nothing, so its jar
  // stays empty (and libcurl, which reads the URL, unloaded).
  trackingCookieJar jar;
  if (auto site = demo ? std::nullopt : cookieURL(trimTrailingSlashes(cfg.BaseURL))) {
    std::vector<Cookie> seed = parseCookieHeader(cfg.Cookie);
    for (Cookie& ck : seed) ck.path = "/";
    jar.inner.SetCookies(*site, seed, 0);  // no Secure flag: sent over http and https alike
    jar.siteHost = site->host;
  }
  jar.onSet = [this](const std::vector<Cookie>& set) { updateCookies(set); };
  http = std::make_unique<HttpSession>(cfg.TimeoutSec, std::move(jar));
}

Client::~Client() = default;

std::unique_ptr<Client> New(Config cfg) { return std::make_unique<Client>(std::move(cfg), false); }
std::unique_ptr<Client> NewDemo(Config cfg) { return std::make_unique<Client>(std::move(cfg), true); }

std::string Client::BaseURL() const { return trimTrailingSlashes(cfg.BaseURL); }

void Client::SetCookieStore(CookieStore store) { cookieStore = std::move(store); }

}  // namespace quorvan::client
