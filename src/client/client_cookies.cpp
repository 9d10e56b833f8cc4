// The session's cookie map and what is read from it: the persisted header, single cookies,
// the user id and the CSRF token to send.
#include <algorithm>
#include <ctime>

#include "client/client.h"
#include "client/cookie_jar.h"
#include "client/http_session.h"
#include "client/paths.h"

namespace quorvan::client {

std::string Client::cookieHeader() const {
  std::string out;
  for (const auto& [name, value] : cookies) {  // std::map iterates in ascending byte order
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

bool Client::keepCookie(const std::string& name, const std::string& value) {
  auto [it, added] = cookies.try_emplace(name, value);
  if (!added) {
    if (it->second == value) return false;
    it->second = value;  // a new value keeps the cookie's age
    return true;
  }
  cookieOrder.push_back(name);
  if (cookies.size() <= CookieJar::kMaxCookies) return true;
  // Over the cap the site's newest cookie gives way (this one, unless it is one of the user's
  // own), and nothing is said: it is the site's doing. The configured ones are never dropped.
  const auto newestExtra = std::find_if(cookieOrder.rbegin(), cookieOrder.rend(),
                                        [this](const std::string& n) { return !configuredCookies.contains(n); });
  if (newestExtra == cookieOrder.rend()) return true;
  const bool self = *newestExtra == name;
  cookies.erase(*newestExtra);
  cookieOrder.erase(std::next(newestExtra).base());
  return !self;
}

void Client::updateCookies(const std::vector<Cookie>& set) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  bool changed = false;
  for (const Cookie& c : set) {
    bool expired = (c.maxAge && *c.maxAge <= 0) || (c.expires && c.expires->sec < now);
    if (expired) {
      if (cookies.erase(c.name) != 0) {
        std::erase(cookieOrder, c.name);
        changed = true;
      }
    } else if (keepCookie(c.name, c.value)) {
      changed = true;
    }
  }
  if (!changed) return;
  cfg.Cookie = cookieHeader();
  if (cookieStore) (void)cookieStore(cfg.Cookie);  // a failed save leaves the run going on
}

std::string Client::cookieValue(const std::string& name) const {
  // Before the first request the jar holds only the configured cookies: read them below.
  if (http && !http->jar.seedWaiting()) {
    if (auto site = cookieURL(BaseURL())) {
      for (const Cookie& c : http->jar.Cookies(*site))
        if (c.name == name) return c.value;
    }
  }
  // The configured header as written: a value with a line break or NUL is no cookie value
  // (and would end up in a header as the token).
  std::string v = client::cookieValue(cfg.Cookie, name);
  if (v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return "";
  return v;
}

std::string Client::authUID() const {
  std::string v = cookieValue("bbs_auth");
  auto dot = v.find('.');
  if (dot != std::string::npos && dot > 0) return v.substr(0, dot);
  return v;
}

std::string Client::csrfToken() const {
  if (!csrf.empty()) return csrf;
  if (auto v = cookieValue("bbs_csrf"); !v.empty()) return v;
  if (!cfg.CSRFToken.empty()) return cfg.CSRFToken;
  for (const char* name : {"flarum_csrf", "csrf", "csrf_token"})
    if (auto v = cookieValue(name); !v.empty()) return v;
  return "";
}

}  // namespace quorvan::client
