#pragma once
// The session's cookie jar: standard cookie storage rules (host-only and domain cookies, default
// and matching paths, Max-Age before Expires, secure cookies over https only), no public-suffix
// list. trackingCookieJar wraps it and reports every list of cookies that an answer set.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"

namespace quorvan::client {

// The parts of a URL that cookie rules look at.
struct CookieURL {
  std::string scheme;  // lower case
  std::string host;    // lower case, no port, IPv6 without brackets
  std::string path;    // "/" when empty
};

// Splits an absolute http(s) URL; nothing when it has no scheme or host.
std::optional<CookieURL> cookieURL(const std::string& url);

// Whether host domain-matches the site's host: the same host, a subdomain of it or a parent
// domain of it (an IP address only matches itself). Host names are lower case.
bool domainRelated(const std::string& host, const std::string& siteHost);

class CookieJar {
 public:
  // A browser's limit for one site. A jar that holds it takes no new cookie from the site (the
  // site's newest extras give way, expired ones first); the configured cookies are never
  // dropped, and take their place beyond it when the user gave more.
  static constexpr std::size_t kMaxCookies = 50;

  // Stores the cookies as the answer from url set them; now is Unix seconds. Returns those it
  // took (stored, with a new value or not, or removed) in a scope that takes in reportFor: the
  // cookies that a request to reportFor now carries, or no longer carries. Without reportFor,
  // every cookie it took.
  std::vector<Cookie> SetCookies(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now,
                                 const CookieURL* reportFor = nullptr);
  // The user's own cookies, as SetCookies stores them, marked so that no cap ever drops them
  // (a new value from the site keeps the mark).
  void Configure(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now);
  // The cookies to send to url, in sending order (longer paths first, then older first).
  std::vector<Cookie> Cookies(const CookieURL& url, std::int64_t now);

 private:
  struct Entry {
    std::string name, value, domain, path;
    bool hostOnly = true;
    bool secure = false;
    bool persistent = false;
    bool configured = false;  // the user's own: never dropped by the cap
    std::int64_t expires = 0;  // Unix seconds, when persistent
    std::uint64_t created = 0;  // order of first storage
  };
  std::vector<Cookie> store(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now,
                            bool configured, const CookieURL* reportFor);
  // Whether the jar may add one more cookie from the site (after dropping expired ones).
  bool roomForExtra(std::int64_t now);
  std::vector<Entry> entries_;
  std::uint64_t seq_ = 0;
};

class trackingCookieJar {
 public:
  using OnSet = std::function<void(const std::vector<Cookie>&)>;
  trackingCookieJar() = default;
  explicit trackingCookieJar(OnSet onSet) : onSet(std::move(onSet)) {}

  // The site's own cookies (siteURL: an absolute http(s) URL), stored host-only for its host,
  // for every path and the whole run, without being reported; from then on only that host and
  // its relatives may set cookies. Reading the URL loads libcurl, which a start drawn from the
  // local store does not need yet, so this waits for the jar's first use.
  void seedSite(std::string siteURL, std::vector<Cookie> cookies);
  // Whether the seed still waits: the jar then holds the configured cookies and nothing else.
  bool seedWaiting() const { return seed_.has_value(); }

  // Into the inner jar first; then what it took for the site itself (its host, the path "/",
  // which is where the configured cookies live) is reported, and nothing else: a cookie the jar
  // refused (another domain), one for a sub-path or a neighbouring host, or one the cap turned
  // away never reaches the saved header. Cookies from a host that accepts() refuses are dropped
  // without either.
  void SetCookies(const CookieURL& url, const std::vector<Cookie>& cookies);
  std::vector<Cookie> Cookies(const CookieURL& url);
  // Whether an answer from url may set cookies: always when siteHost is empty, else when its
  // host is domainRelated to siteHost. A redirect to another host must not replace the session.
  bool accepts(const CookieURL& url);

  CookieJar inner;
  OnSet onSet;
  std::string siteHost;  // lower case, no port; empty: every host may set cookies

 private:
  struct Seed {
    std::string siteURL;
    std::vector<Cookie> cookies;
  };
  void plantSeed();
  std::optional<Seed> seed_;
  std::optional<CookieURL> siteRoot_;  // the site's root (its host, the path "/"), once planted
};

// A browser ignores a cookie whose name and value together are longer than this.
inline constexpr std::size_t kMaxCookieSize = 4096;

// One Set-Cookie header value; nothing when its name or value is unusable or too long.
std::optional<Cookie> parseSetCookie(const std::string& line);

}  // namespace quorvan::client
