// Fuzz target: cookie headers and Set-Cookie lines into the jar and the session's cookie map,
// and the URL parsers, on every line of the input. Besides not crashing: what is kept can go
// into a header, the limits hold, the saved header reads back as the map, and a URL that is
// sent is in its final form.
#include <algorithm>
#include <string>
#include <vector>

#include "app/state.h"
#include "client/client.h"
#include "client/cookie_jar.h"
#include "client/paths.h"
#include "oracle.h"
#include "parse/dom.h"
#include "parse/urlref.h"
#include "targets.h"

namespace quorvan::fuzz {

namespace {

constexpr std::string_view kSite = "https://bbs.example.org";

bool tokenName(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f || std::string_view("\"()<>@,;:\\/[]?={}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

bool cookieText(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7e || c == '"' || c == ';' || c == '\\') return false;
  return true;
}

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

void urls(std::string_view line) {
  const std::string s(line);
  if (auto u = client::normalizeRequestURL(s)) {
    auto again = client::normalizeRequestURL(*u);
    check(again && *again == *u, "a normalised URL is final");
    for (unsigned char c : std::string_view(*u).substr(0, u->find('?')))
      check(c > 0x20 && c != 0x7f, "a normalised URL holds no blanks or controls before its query");
  }
  if (auto c = client::cookieURL(s)) check(!c->host.empty() && c->path.starts_with('/'), "cookie URLs have a host and a path");
  if (auto path = client::sitePathOf(std::string(kSite), std::string(kSite) + "/forum/topic_edit", s)) {
    check(path->starts_with('/'), "a form target is a path");
    check(path->find_first_of(std::string_view("\r\n\0 #", 5)) == std::string::npos, "a form target is sendable");
    check(client::normalizeRequestURL(std::string(kSite) + *path).has_value(), "a form target makes a request URL");
  }
  (void)parse::parseURLRef(line);
  const parse::TopicRef ref = parse::topicRefFromURL(line);
  check(ref.id.find('/') == std::string::npos, "topic ids from links hold no slash");
  check(validUTF8(parse::normalizeSiteURL(line)) || !validUTF8(line), "site links stay valid UTF-8");
  (void)parse::userIDFromHref(line);
  (void)app::topicRefFromURL(line);
}

}  // namespace

int cookiesAndURLs(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = text(data, size);

  for (const client::Cookie& c : client::parseCookieHeader(std::string(input)))
    check(tokenName(c.name) && cookieText(c.value), "header cookies have token names and plain values");

  std::vector<client::Cookie> set;
  for (std::string_view line : lines(input)) {
    if (auto c = client::parseSetCookie(std::string(line))) {
      check(tokenName(c->name) && cookieText(c->value), "set cookies have token names and plain values");
      check(c->name.size() + c->value.size() <= client::kMaxCookieSize, "no cookie over the size limit");
      set.push_back(std::move(*c));
    }
    urls(line);
  }

  // Into a jar, as answers from the site and from a host beside it would set them.
  client::CookieJar jar;
  const auto site = client::cookieURL(std::string(kSite) + "/topic/1");
  check(site.has_value(), "the site's URL parses");
  jar.SetCookies(*site, set, 1'700'000'000);
  for (const client::Cookie& c : jar.Cookies(*site, 1'700'000'000)) check(headerSafe(c.value), "sent cookies are header-safe");
  check(jar.Cookies(*site, 1'700'000'000).size() <= client::CookieJar::kMaxCookies, "at most fifty cookies are sent");

  // The session's map, seeded from the input as a configured header, then merged.
  client::Config cfg;
  cfg.BaseURL = std::string(kSite);
  cfg.Cookie = std::string(input.substr(0, 4096));
  client::Client session(cfg, false);
  session.updateCookies(set);
  // At most fifty, unless the user's own are more: those are never dropped, and the site adds none.
  check(session.cookies.size() <= std::max(client::CookieJar::kMaxCookies, session.configuredCookies.size()),
        "the map keeps at most fifty cookies besides the user's own");
  for (const std::string& name : session.configuredCookies)
    check(session.cookies.contains(name) || std::ranges::any_of(set, [&](const client::Cookie& c) { return c.name == name; }),
          "only the site itself removes a configured cookie");
  check(session.cookies.size() == session.cookieOrder.size(), "every cookie has an age");
  // The saved header is written without quotes, so a value's trailing blanks (possible inside
  // a quoted Set-Cookie value) end with its piece; a site trims them from a Cookie header too.
  std::map<std::string, std::string> reread, kept;
  for (const client::Cookie& c : client::parseCookieHeader(session.cookieHeader())) reread[c.name] = c.value;
  for (const auto& [name, value] : session.cookies) kept[name] = value.substr(0, value.find_last_not_of(' ') + 1);
  check(reread == kept, "the header the map is saved as reads back as the map");
  check(headerSafe(session.csrfToken()), "the token to send is header-safe");
  return 0;
}

}  // namespace quorvan::fuzz
