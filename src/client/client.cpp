#include "client/client.h"

#include "client/http_session.h"
#include "client/paths.h"

namespace quorvan::client {

Client::Client(Config c, bool demoMode) : cfg(std::move(c)), demo(demoMode) {
  for (const Cookie& ck : parseCookieHeader(cfg.Cookie)) {
    configuredCookies.insert(ck.name);
    keepCookie(ck.name, ck.value);
  }

  // The configured cookies are the site's own (seeded when the jar is first used, so that the
  // start does not wait for libcurl). The demo sends nothing, so its jar stays empty.
  trackingCookieJar jar;
  if (!demo) jar.seedSite(trimTrailingSlashes(cfg.BaseURL), parseCookieHeader(cfg.Cookie));
  jar.onSet = [this](const std::vector<Cookie>& set) { updateCookies(set); };
  http = std::make_unique<HttpSession>(cfg.TimeoutSec, std::move(jar));
}

Client::~Client() = default;

std::unique_ptr<Client> New(Config cfg) { return std::make_unique<Client>(std::move(cfg), false); }
std::unique_ptr<Client> NewDemo(Config cfg) { return std::make_unique<Client>(std::move(cfg), true); }

std::string Client::BaseURL() const { return trimTrailingSlashes(cfg.BaseURL); }

void Client::SetCookieStore(CookieStore store) { cookieStore = std::move(store); }

}  // namespace quorvan::client
