#pragma once
// The HTTP client of a session: one libcurl easy handle, reused so that connections and TLS
// sessions are kept, with the session's cookie jar. Redirects are followed here, hop by hop,
// so that the jar sees the cookies of every answer before the next request is sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/cookie_jar.h"
#include "core/context.h"
#include "core/error.h"

namespace quorvan::client {

struct CurlApi;  // client/curl_loader.h

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // never "Cookie": the jar adds it
  std::string body;
  // When set, cookies go only to this host (lower case, no port) and only its answers set
  // them: a picture on another host, or a redirect to one, gets no cookie.
  std::string cookieHost;
};

struct HttpAnswer {
  long status = 0;
  std::string body;         // at most kBodyLimit bytes, decoded when sent gzip-compressed
  std::string contentType;  // empty when absent
  std::string url;          // of the final answer, after redirects
  std::vector<Cookie> setCookies;  // of the final answer, in header order, when the jar accepts its host
  bool truncated = false;   // the body went past kBodyLimit and was cut there
};

// The error of a redirect from https to plain http, which is not followed.
inline constexpr std::string_view kInsecureRedirect = "站点跳转到不安全的 http 地址，已拒绝";

class HttpSession {
 public:
  static constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;
  static constexpr int kMaxRedirects = 10;
  // A larger time limit is taken as this one (about a century), so the deadline cannot wrap.
  static constexpr std::int64_t kMaxTimeoutSec = std::int64_t{100} * 366 * 24 * 3600;

  // timeoutSec bounds a whole request, redirects included; 0 or less means no limit. curl:
  // the libcurl functions to call; nullptr means the library's own, loaded by the first request.
  HttpSession(std::int64_t timeoutSec, trackingCookieJar jar, const CurlApi* curl = nullptr);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  Result<HttpAnswer> send(const Context& ctx, HttpRequest req);

  std::int64_t timeoutSec;
  trackingCookieJar jar;

  struct Hop;  // one request and its answer, as the transfer callbacks fill it

 private:
  Status perform(const Context& ctx, const HttpRequest& req, std::optional<Context::Clock::time_point> deadline,
                 Hop& hop);
  int run(const Context& ctx, void* easy, Hop& hop);  // the transfer; a CURLcode

  const CurlApi* curl_;
  void* easy_ = nullptr;   // CURL*, made by the first request
  void* multi_ = nullptr;  // CURLM*, made with it
};

}  // namespace quorvan::client
