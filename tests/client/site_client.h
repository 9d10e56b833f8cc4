#pragma once
// A real client pointed at the loopback fake site, for the posting and user-page tests.
#include <memory>
#include <optional>
#include <string>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::client::testing_support {

struct SiteClient {
  quorvan::testing::FakeSite site;
  std::unique_ptr<Client> c;
  Context ctx = Context::background();

  // cookie: the configured cookie header; token: the configured CSRF token.
  explicit SiteClient(const std::string& cookie = "", const std::string& token = "", bool api = false) {
    Config cfg;
    cfg.BaseURL = site.url() + "/";
    cfg.Cookie = cookie;
    cfg.CSRFToken = token;
    cfg.APIMode = api;
    c = New(cfg);
  }

  std::string base() const { return site.url(); }

  // The last request with that method and path, if any.
  std::optional<quorvan::testing::RecordedRequest> find(const std::string& method, const std::string& path) const {
    std::optional<quorvan::testing::RecordedRequest> out;
    for (const auto& r : site.requests())
      if (r.method == method && r.path == path) out = r;
    return out;
  }
  std::size_t count(const std::string& method) const {
    std::size_t n = 0;
    for (const auto& r : site.requests()) n += r.method == method;
    return n;
  }
};

inline std::string csrfInputPage(const std::string& token) {
  return "<html><body><form><input type=\"hidden\" name=\"_csrf\" value=\"" + token + "\"></form></body></html>";
}
inline std::string csrfMetaPage(const std::string& token) {
  return "<html><head><meta name=\"csrf-token\" content=\"" + token + "\"></head><body></body></html>";
}

}  // namespace quorvan::client::testing_support
