#pragma once
// A real client pointed at the loopback fake site, for the posting and user-page tests.
#include <memory>
#include <optional>
#include <string>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::testing {

struct SiteClient {
  FakeSite site;
  std::unique_ptr<client::Client> c;
  Context ctx = Context::background();

  // cookie: the configured cookie header; token: the configured CSRF token.
  explicit SiteClient(const std::string& cookie = "", const std::string& token = "", bool api = false) {
    client::Config cfg;
    cfg.BaseURL = site.url() + "/";
    cfg.Cookie = cookie;
    cfg.CSRFToken = token;
    cfg.APIMode = api;
    c = client::New(cfg);
  }

  std::string base() const { return site.url(); }

  // Shorthands for the site's own.
  std::optional<RecordedRequest> find(const std::string& method, const std::string& path) const {
    return site.find(method, path);
  }
  std::size_t count(const std::string& method) const { return site.count(method); }
};

inline std::string csrfInputPage(const std::string& token) {
  return "<html><body><form><input type=\"hidden\" name=\"_csrf\" value=\"" + token + "\"></form></body></html>";
}
inline std::string csrfMetaPage(const std::string& token) {
  return "<html><head><meta name=\"csrf-token\" content=\"" + token + "\"></head><body></body></html>";
}

}  // namespace quorvan::testing
