/*
 * Escapes text for URLs and checks whole URLs before they are used in a request. The escapers work
 * byte by byte on pieces of an address, while sitePathOf and normalizeRequestURL take complete
 * addresses and rely on libcurl's URL parser. sitePathOf resolves a page's link, compares its
 * origin with the site's, and hands base plus the resulting path to normalizeRequestURL as a last
 * check.
 */
#include "client/paths.h"

#include <algorithm>
#include <optional>

#include "client/client.h"
#include "client/curl_loader.h"
#include "core/ascii_case.h"

namespace quorvan::client {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The byte comes in unsigned, so one from 0x80 up still indexes kHex correctly: 0xE4 becomes %E4.
void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string trimTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A slash becomes %2F, so an id such as "a/b" cannot add a path segment.
std::string pathSegmentEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (isAlnum(c) || std::string_view("-_.~$&+:=@").find(static_cast<char>(c)) != std::string_view::npos)
      out += static_cast<char>(c);
    else
      appendEscaped(out, c);
  }
  return out;
}

// Every {id} is filled with the same escaped id, and the search moves past the four marker
// characters each time. "/t/{id}" with id "a b" gives "/t/a%20b"; a template without the marker
// comes back unchanged.
std::string endpoint(const std::string& tmpl, const std::string& id) {
  const std::string escaped = pathSegmentEscape(id);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = tmpl.find("{id}", from)) != std::string::npos; from = at + 4) {
    out.append(tmpl, from, at - from);
    out += escaped;
  }
  out.append(tmpl, from);
  return out;
}

// Form encoding for a query value: a space turns into +, hence a real + must become %2B. "a b&c"
// gives "a+b%26c".
std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      appendEscaped(out, c);
  }
  return out;
}

namespace {

// Scheme, host and port of an absolute URL, lower case, with the scheme's default port.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const CurlApi& curl, CURLU* u) {
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  std::optional<Origin> out;
  // CURLU_DEFAULT_PORT fills in 443 for an https address without a port, so it compares equal to
  // one that spells it out.
  if (curl.urlGet(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && curl.urlGet(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl.urlGet(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
    out = Origin{lowerASCII(scheme), lowerASCII(host), lowerASCII(port)};
  // Pieces not reached are still null, which curl_free ignores.
  curl.free(scheme);
  curl.free(host);
  curl.free(port);
  return out;
}

}  // namespace

Result<std::string> sitePathOf(const std::string& base, const std::string& pageURL, const std::string& link) {
  // Checked before c_str() is used below, where a NUL would silently cut the link short.
  for (unsigned char c : link)
    if (c < 0x20 || c == 0x7f) return fail("无法解析表单地址: " + link);
  const auto loaded = loadCurl();
  if (!loaded) return std::unexpected(loaded.error());
  const CurlApi& curl = **loaded;
  CURLU* site = curl.url();
  CURLU* u = curl.url();
  std::optional<Origin> siteOrigin, linkOrigin;
  std::string path;
  bool resolved = false;
  // The handle u gets the page first and the link second, so libcurl resolves a relative link
  // against the page: from /a/b, "../c?x=1" leads to /c?x=1.
  if (site && u && curl.urlSet(site, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl.urlSet(u, CURLUPART_URL, pageURL.c_str(), 0) == CURLUE_OK &&
      curl.urlSet(u, CURLUPART_URL, link.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
    siteOrigin = originOf(curl, site);
    linkOrigin = originOf(curl, u);
    char* p = nullptr;
    char* q = nullptr;
    if (curl.urlGet(u, CURLUPART_PATH, &p, 0) == CURLUE_OK) {
      resolved = true;
      path = p;
      if (curl.urlGet(u, CURLUPART_QUERY, &q, 0) == CURLUE_OK && q) path += std::string("?") + q;
    }
    curl.free(p);
    curl.free(q);
  }
  // Released ahead of the checks so that no return below leaves a handle behind.
  curl.urlCleanup(site);
  curl.urlCleanup(u);
  if (!resolved || !siteOrigin || !linkOrigin) return fail("无法解析表单地址: " + link);
  if (*siteOrigin != *linkOrigin) return fail("表单地址指向其他站点，已拒绝提交: " + link);
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  // What the request would send must be a URL of its own (no broken escape, for one).
  if (!normalizeRequestURL(base + path)) return fail("无法解析表单地址: " + link);
  return path;
}

Result<std::string> normalizeRequestURL(const std::string& url) {
  auto parseError = [&](std::string_view why) { return fail("parse \"" + url + "\": " + std::string(why)); };
  // A control byte would be cut off or sent raw wherever it stands: a NUL in the host, say,
  // ends the URL that libcurl reads there.
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return parseError("net/url: invalid control character in URL");
  auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return parseError("missing protocol scheme");
  std::size_t pathStart = url.find_first_of("/?#", scheme + 3);
  if (pathStart == std::string::npos) pathStart = url.size();
  std::size_t pathEnd = url.find_first_of("?#", pathStart);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  // pathEnd stops at the first ? or #, so fragment is never smaller and the length fragment -
  // pathEnd cannot underflow.
  std::size_t fragment = url.find('#', pathStart);
  if (fragment == std::string::npos) fragment = url.size();

  std::string out = url.substr(0, pathStart);
  for (std::size_t i = pathStart; i < pathEnd; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '%') {
      // The bound is pathEnd, so an escape may not run into the query: "%4?" fails.
      if (i + 2 >= pathEnd || !isHex(url[i + 1]) || !isHex(url[i + 2]))
        return parseError("invalid URL escape \"" + url.substr(i, std::min<std::size_t>(3, pathEnd - i)) + "\"");
      out += url.substr(i, 3);
      i += 2;
    } else if (isAlnum(c) || std::string_view("-_.~!$&'()*+,;=:@[]/").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  out.append(url, pathEnd, fragment - pathEnd);

  const auto loaded = loadCurl();
  if (!loaded) return std::unexpected(loaded.error());
  const CurlApi& curl = **loaded;
  CURLU* u = curl.url();
  if (!u) return fail("out of memory");
  // libcurl only judges the result here; what is returned is the text in out.
  CURLUcode rc = curl.urlSet(u, CURLUPART_URL, out.c_str(), 0);
  curl.urlCleanup(u);
  if (rc != CURLUE_OK) return parseError(curl.urlStrerror(rc));
  return out;
}

}  // namespace quorvan::client
