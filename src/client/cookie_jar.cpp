/*
 * Keeps the cookies that answers set and picks the ones each request carries. The tracking jar
 * stands in front: on first use it plants the waiting seed, then it drops cookies from hosts
 * unrelated to the site and passes the rest to the inner jar. There, site cookies and configured
 * ones go through the same store(), which identifies an entry by name, domain and path, and a
 * lookup clears expired entries before it filters and sorts. URLs are split by libcurl's own
 * parser.
 */
#include "client/cookie_jar.h"

#include <arpa/inet.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

#include "client/curl_loader.h"
#include "core/ascii_case.h"

namespace quorvan::client {
namespace {

// The whole string must be an address, and IPv6 must come without brackets, as cookieURL delivers
// it.
bool isIP(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// A suffix that starts at a label: "a.example.org" ends in "example.org" this way,
// "badexample.org" and "example.org" itself do not. The size test comes first and keeps the index
// from wrapping.
bool hasDotSuffix(const std::string& s, const std::string& suffix) {
  return s.size() > suffix.size() && s[s.size() - suffix.size() - 1] == '.' && s.ends_with(suffix);
}

// The directory of the request path, which a cookie without a usable Path attribute gets.
std::string defaultPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return "/";
  auto i = path.rfind('/');
  // "/a/b" gives "/a", "/a/" gives "/a" and "/a" gives "/".
  return i == 0 ? "/" : path.substr(0, i);
}

bool pathMatch(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  // The prefix must end at a slash: "/a" covers "/a/b" but not "/ab". The index is in range, since
  // an equal path has already returned.
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The domain to store the cookie under and whether it is host-only; nothing when the answer's
// host may not set it.
std::optional<std::pair<std::string, bool>> cookieDomain(const std::string& host, const std::string& attr) {
  if (attr.empty()) return std::pair{host, true};
  std::string domain = lowerASCII(attr);
  // One leading dot is dropped, so ".example.org" means "example.org"; a second one is refused
  // below.
  if (domain[0] == '.') domain.erase(0, 1);
  if (domain.empty() || domain[0] == '.' || domain.back() == '.') return std::nullopt;
  // An address has no parent domains, so it can only name itself, and the cookie stays host-only.
  if (isIP(host)) {
    if (domain != host) return std::nullopt;
    return std::pair{host, true};
  }
  // A host may name itself or a parent: "a.example.org" may set a cookie for "example.org", not
  // for "b.example.org".
  if (host != domain && !hasDotSuffix(host, domain)) return std::nullopt;
  return std::pair{domain, false};
}

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

bool domainRelated(const std::string& host, const std::string& siteHost) {
  if (host == siteHost) return true;
  // Addresses are either equal or unrelated; comparing their dotted endings would mean nothing.
  if (host.empty() || siteHost.empty() || isIP(host) || isIP(siteHost)) return false;
  return hasDotSuffix(host, siteHost) || hasDotSuffix(siteHost, host);
}

std::optional<CookieURL> cookieURL(const std::string& url) {
  const auto loaded = loadCurl();
  // Without libcurl no URL can be split, which callers see as an unusable URL.
  if (!loaded) return std::nullopt;
  const CurlApi& curl = **loaded;
  CURLU* u = curl.url();
  if (!u) return std::nullopt;
  std::optional<CookieURL> out;
  if (curl.urlSet(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    // Null until fetched, so the frees below are harmless for parts that a failed call never
    // filled.
    char* scheme = nullptr;
    char* host = nullptr;
    char* path = nullptr;
    if (curl.urlGet(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && curl.urlGet(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl.urlGet(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
      CookieURL c{lowerASCII(scheme), lowerASCII(host), path};
      // libcurl gives an IPv6 host in brackets: "[::1]" becomes "::1", the form isIP can read.
      if (c.host.size() >= 2 && c.host.front() == '[' && c.host.back() == ']') c.host = c.host.substr(1, c.host.size() - 2);
      if (c.path.empty()) c.path = "/";
      if (!c.host.empty()) out = std::move(c);
    }
    curl.free(scheme);
    curl.free(host);
    curl.free(path);
  }
  curl.urlCleanup(u);
  return out;
}

std::vector<Cookie> CookieJar::SetCookies(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now,
                                          const CookieURL* reportFor) {
  return store(url, cookies, now, false, reportFor);
}

void CookieJar::Configure(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now) {
  (void)store(url, cookies, now, true, nullptr);
}

// Expired entries are cleared only once the cap is reached. Configured cookies count towards it
// too, so 50 of them leave no room for a new one from the site.
bool CookieJar::roomForExtra(std::int64_t now) {
  if (entries_.size() < kMaxCookies) return true;
  std::erase_if(entries_, [&](const Entry& e) { return e.persistent && e.expires <= now; });
  return entries_.size() < kMaxCookies;
}

std::vector<Cookie> CookieJar::store(const CookieURL& url, const std::vector<Cookie>& cookies, std::int64_t now,
                                     bool configured, const CookieURL* reportFor) {
  std::vector<Cookie> taken;
  // Other schemes neither store nor remove anything.
  if (url.scheme != "http" && url.scheme != "https") return taken;
  // Whether a cookie stored under domain and path goes with a request to reportFor.
  const auto reported = [reportFor](const std::string& domain, bool hostOnly, const std::string& path) {
    if (!reportFor) return true;
    const bool domainOK =
        hostOnly ? reportFor->host == domain : (reportFor->host == domain || hasDotSuffix(reportFor->host, domain));
    return domainOK && pathMatch(reportFor->path, path);
  };
  for (const Cookie& c : cookies) {
    auto dom = cookieDomain(url.host, c.domain);
    if (!dom) continue;
    // A path that does not start with "/" counts as absent and falls back to the request's
    // directory.
    std::string path = (c.path.empty() || c.path[0] != '/') ? defaultPath(url.path) : c.path;

    bool remove = false;
    bool persistent = false;
    std::int64_t expires = 0;
    // Max-Age decides whenever it is present, and Expires is then not looked at. With neither, the
    // entry is not persistent and never expires.
    if (c.maxAge) {
      if (*c.maxAge <= 0) {
        remove = true;
      } else {
        persistent = true;
        // A Max-Age near the largest integer means "for ever", not a time in the past.
        expires = *c.maxAge > std::numeric_limits<std::int64_t>::max() - now ? std::numeric_limits<std::int64_t>::max()
                                                                             : now + *c.maxAge;
      }
    } else if (c.expires) {
      if (c.expires->sec <= now) {
        remove = true;
      } else {
        persistent = true;
        expires = c.expires->sec;
      }
    }

    // The host-only flag is not part of the identity, so a cookie with a Domain equal to the host
    // replaces the host-only one of that name and path.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.name == c.name && e.domain == dom->first && e.path == path;
    });
    const bool report = reported(dom->first, dom->second, path);
    // A removal is reported even when no entry matched.
    if (remove) {
      if (it != entries_.end()) entries_.erase(it);
      if (report) taken.push_back(c);
      continue;
    }
    Entry e{c.name, c.value, dom->first, path, dom->second, c.secure, persistent, configured, expires, 0};
    if (it != entries_.end()) {
      // A replaced cookie keeps its first creation number, and so its place in the sending order,
      // and a configured mark survives the site's new value.
      e.created = it->created;
      e.configured = e.configured || it->configured;
      *it = std::move(e);
    } else {
      // At the cap the newest of the site's cookies gives way, and nothing is said: it is the
      // site's doing. The user's own always find room.
      if (!configured && !roomForExtra(now)) continue;
      // Numbers go to new entries only, so a smaller one means stored earlier.
      e.created = seq_++;
      entries_.push_back(std::move(e));
    }
    if (report) taken.push_back(c);
  }
  return taken;
}

std::vector<Cookie> CookieJar::Cookies(const CookieURL& url, std::int64_t now) {
  if (url.scheme != "http" && url.scheme != "https") return {};
  // This must come before pointers are collected, because erasing moves entries; nothing below
  // changes the vector.
  std::erase_if(entries_, [&](const Entry& e) { return e.persistent && e.expires <= now; });
  std::vector<const Entry*> chosen;
  for (const Entry& e : entries_) {
    // A host-only cookie needs the exact host; a domain cookie also goes to subdomains.
    bool domainOK = e.hostOnly ? url.host == e.domain : (url.host == e.domain || hasDotSuffix(url.host, e.domain));
    if (!domainOK || !pathMatch(url.path, e.path)) continue;
    if (e.secure && url.scheme != "https") continue;
    chosen.push_back(&e);
  }
  // Longer paths first, then older ones; ties keep the jar's order (the pointers run in it).
  std::sort(chosen.begin(), chosen.end(), [](const Entry* a, const Entry* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    if (a->created != b->created) return a->created < b->created;
    return std::less<const Entry*>()(a, b);
  });
  std::vector<Cookie> out;
  for (const Entry* e : chosen) {
    // Only name and value are filled in, since a request sends no attributes.
    Cookie c;
    c.name = e->name;
    c.value = e->value;
    out.push_back(std::move(c));
  }
  return out;
}

void trackingCookieJar::seedSite(std::string siteURL, std::vector<Cookie> cookies) {
  seed_ = Seed{std::move(siteURL), std::move(cookies)};
}

// Both public paths into the jar call this first; after the first run it returns at once.
void trackingCookieJar::plantSeed() {
  if (!seed_) return;
  Seed seed = std::move(*seed_);
  // Emptied before the URL is read, so an unreadable one is not tried again.
  seed_.reset();
  const auto site = cookieURL(seed.siteURL);
  if (!site) return;
  // The root path makes each configured cookie match every request path.
  for (Cookie& c : seed.cookies) c.path = "/";
  inner.Configure(*site, seed.cookies, 0);  // no Secure flag: sent over http and https alike
  // From here on accepts() refuses unrelated hosts.
  siteHost = site->host;
  siteRoot_ = CookieURL{site->scheme, site->host, "/"};
}

bool trackingCookieJar::accepts(const CookieURL& url) {
  // Planting fills siteHost, so it has to come before the test.
  plantSeed();
  return siteHost.empty() || domainRelated(url.host, siteHost);
}

void trackingCookieJar::SetCookies(const CookieURL& url, const std::vector<Cookie>& cookies) {
  if (!accepts(url)) return;
  // With no planted site the scope is null, and everything the jar took is reported.
  const std::vector<Cookie> taken = inner.SetCookies(url, cookies, unixNow(), siteRoot_ ? &*siteRoot_ : nullptr);
  if (onSet && !taken.empty()) onSet(taken);
}

std::vector<Cookie> trackingCookieJar::Cookies(const CookieURL& url) {
  // Planted first, so that even the first request carries the configured cookies.
  plantSeed();
  return inner.Cookies(url, unixNow());
}

}  // namespace quorvan::client
