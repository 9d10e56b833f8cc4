#include "client/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#include "client/certificates.h"
#include "client/curl_calls.h"
#include "core/ascii_case.h"

namespace quorvan::client {
namespace {

Status globalInit(const CurlApi& curl) {
  // libcurl's process-wide set-up must run once before the first handle; a static local is
  // initialised exactly once, also with several threads.
  static const CURLcode once = curl.globalInit(CURL_GLOBAL_DEFAULT);
  if (once != CURLE_OK) return fail(std::string("curl_global_init: ") + curl.easyStrerror(once));
  return {};
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f || std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// Loopback hosts never go through a proxy; the rest follows the usual no_proxy variable.
std::string noProxyList() {
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  std::string list = env ? env : "";
  if (list == "*") return list;
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

Result<std::string> resolveLocation(const CurlApi& curl, const std::string& base, const std::string& location) {
  CURLU* u = curl.url();
  if (!u) return fail("out of memory");
  CURLUcode rc = curl.urlSet(u, CURLUPART_URL, base.c_str(), 0);
  if (rc == CURLUE_OK) rc = curl.urlSet(u, CURLUPART_URL, location.c_str(), CURLU_URLENCODE);
  char* out = nullptr;
  if (rc == CURLUE_OK) rc = curl.urlGet(u, CURLUPART_URL, &out, 0);
  curl.urlCleanup(u);
  if (rc != CURLUE_OK) return fail("redirect to \"" + location + "\": " + curl.urlStrerror(rc));
  std::string s(out);
  curl.free(out);
  return s;
}

bool changesSite(const std::string& method) { return method != "GET" && method != "HEAD"; }

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

struct HttpSession::Hop {
  const Context* ctx = nullptr;
  long status = 0;
  std::string body;
  bool truncated = false;
  bool cancelled = false;
  bool expired = false;
  bool sent = false;  // a request that changes the site is on its way (or may be)
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, of the last answer
  char errbuf[CURL_ERROR_SIZE] = {};

  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return "";
  }
};

namespace {

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* hop = static_cast<HttpSession::Hop*>(user);
  size_t len = size * n;
  size_t room = HttpSession::kBodyLimit - hop->body.size();
  if (len > room) {
    // Enough has been read: keep the first part and stop the transfer instead of reading on.
    hop->body.append(data, room);
    hop->truncated = true;
    return 0;
  }
  hop->body.append(data, len);
  return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* hop = static_cast<HttpSession::Hop*>(user);
  size_t len = size * n;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    hop->headers.clear();  // a new answer begins (after an interim 1xx one)
    return len;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  hop->headers.emplace_back(lowerASCII(std::string(line.substr(0, colon))), trimmed(line.substr(colon + 1)));
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* hop = static_cast<HttpSession::Hop*>(user);
  if (hop->ctx->checkStop()) {
    hop->cancelled = true;
    return 1;
  }
  if (hop->ctx->expired()) {
    hop->expired = true;
    return 1;
  }
  return 0;
}

// Called once the connection is ready, just before the request is written to it.
int onRequestOut(void* user, char*, char*, int, int) {
  auto* hop = static_cast<HttpSession::Hop*>(user);
  hop->sent = true;
  hop->ctx->markPostStarted();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

// libcurl (and the TLS library behind it) is set up by the first request, not here: a run that
// never sends one (the demo, a failed start) does not pay for it.
HttpSession::HttpSession(std::int64_t timeoutSec, trackingCookieJar jar, const CurlApi* curl)
    : timeoutSec(std::min(timeoutSec, kMaxTimeoutSec)), jar(std::move(jar)), curl_(curl) {}

HttpSession::~HttpSession() {
  if (easy_) curl_->easyCleanup(static_cast<CURL*>(easy_));
  if (multi_) curl_->multiCleanup(static_cast<CURLM*>(multi_));
}

int HttpSession::run(const Context& ctx, void* easy, Hop& hop) {
  // The transfer runs in a multi handle (which keeps the connections between requests) so
  // that the wait can also watch the stop probe's descriptor: a key press ends a stalled
  // request at once instead of at libcurl's next progress call.
  CURL* h = static_cast<CURL*>(easy);
  CURLM* m = static_cast<CURLM*>(multi_);
  if (!m || curl_->multiAddHandle(m, h) != CURLM_OK) return curl_->easyPerform(h);
  CURLcode rc = CURLE_OK;
  bool finished = false;
  for (;;) {
    int running = 0;
    if (curl_->multiPerform(m, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_->multiInfoRead(m, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
        rc = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    curl_waitfd probe{ctx.stopFd(), CURL_WAIT_POLLIN, 0};
    const unsigned extra = probe.fd >= 0 ? 1 : 0;
    // The cap on the wait only bounds how late a cancellation from elsewhere is seen; libcurl
    // shortens it for its own timers (the time limit among them).
    if (curl_->multiPoll(m, extra ? &probe : nullptr, extra, 250, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (ctx.checkStop()) {
      hop.cancelled = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
  }
  curl_->multiRemoveHandle(m, h);
  return rc;
}

Status HttpSession::perform(const Context& ctx, const HttpRequest& req,
                            std::optional<Context::Clock::time_point> deadline, Hop& hop) {
  if (!curl_) {
    auto loaded = loadCurl();
    if (!loaded) return std::unexpected(loaded.error());
    curl_ = *loaded;
  }
  if (!easy_) {
    if (auto st = globalInit(*curl_); !st) return st;
    easy_ = curl_->easyInit();
    multi_ = curl_->multiInit();
  }
  const CurlEasy h{curl_, static_cast<CURL*>(easy_)};
  if (!h.handle) return fail("curl_easy_init failed");
  curl_->easyReset(h.handle);
  hop.ctx = &ctx;

  // What keeps a request safe is never left to chance: only http and https, no redirect that
  // libcurl follows on its own (send follows them, hop by hop, with its own checks), and the
  // peer's certificate and host name verified. A library that refuses one fails the request.
  for (Status st : {requireOption(h, CURLOPT_PROTOCOLS_STR, "http,https"), requireOption(h, CURLOPT_FOLLOWLOCATION, 0L),
                    requireOption(h, CURLOPT_SSL_VERIFYPEER, 1L), requireOption(h, CURLOPT_SSL_VERIFYHOST, 2L)})
    if (!st) return st;
  setOption(h, CURLOPT_URL, req.url.c_str());
  setOption(h, CURLOPT_NOSIGNAL, 1L);
  setOption(h, CURLOPT_ERRORBUFFER, hop.errbuf);
  setOption(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  setOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  std::string noProxy = noProxyList();
  setOption(h, CURLOPT_NOPROXY, noProxy.c_str());
  // The trusted certificates (certificates.h); CURLINFO_CAPATH is the library's own directory.
  char* libraryCertDir = nullptr;
  getInfo(h, CURLINFO_CAPATH, &libraryCertDir);
  const CertificateSources trust = certificateSources(certificateEnv(), libraryCertDir ? libraryCertDir : "");
  setOption(h, CURLOPT_CAINFO, trust.file.empty() ? nullptr : trust.file.c_str());
  setOption(h, CURLOPT_CAPATH, trust.directory.empty() ? nullptr : trust.directory.c_str());

  if (req.method == "GET") {
    setOption(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (req.method == "HEAD") setOption(h, CURLOPT_NOBODY, 1L);
    else if (req.method != "POST") setOption(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.method == "POST" || !req.body.empty()) {
      setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      setOption(h, CURLOPT_POSTFIELDS, req.body.data());
    }
  }

  if (changesSite(req.method)) {
    // libcurl sends a request again, on a new connection, when a reused one closes before any
    // answer: for a post the site may have taken, that is a second copy. A request that changes
    // the site goes out on a connection of its own, which is closed after it, so that it is
    // never resent.
    for (Status st : {requireOption(h, CURLOPT_FRESH_CONNECT, 1L), requireOption(h, CURLOPT_FORBID_REUSE, 1L)})
      if (!st) return st;
    // It is on its way once libcurl is about to write it; a stop before that is a real cancel.
    // A library that cannot tell counts it on its way at once.
    if (setOption(h, CURLOPT_PREREQDATA, &hop) != CURLE_OK ||
        setOption(h, CURLOPT_PREREQFUNCTION, onRequestOut) != CURLE_OK) {
      hop.sent = true;
      ctx.markPostStarted();
    }
  }

  curl_slist* headers = nullptr;
  bool hasContentType = false;
  for (const auto& [name, value] : req.headers) {
    if (lowerASCII(name) == "content-type") hasContentType = true;
    headers = curl_->slistAppend(headers, (name + ": " + value).c_str());
  }
  if (auto target = cookieURL(req.url); target && (req.cookieHost.empty() || target->host == req.cookieHost)) {
    std::string cookie;
    for (const Cookie& c : jar.Cookies(*target)) {
      if (!cookie.empty()) cookie += "; ";
      cookie += c.name + "=" + c.value;
    }
    if (!cookie.empty()) headers = curl_->slistAppend(headers, ("Cookie: " + cookie).c_str());
  }
  // No "Expect: 100-continue" round trip, and no form type that the caller did not ask for.
  headers = curl_->slistAppend(headers, "Expect:");
  if (!hasContentType) headers = curl_->slistAppend(headers, "Content-Type:");
  setOption(h, CURLOPT_HTTPHEADER, headers);

  if (deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Context::Clock::now()).count();
    setOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(left, 1)));
  }
  setOption(h, CURLOPT_NOPROGRESS, 0L);
  setOption(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  setOption(h, CURLOPT_XFERINFODATA, &hop);
  setOption(h, CURLOPT_WRITEFUNCTION, onBody);
  setOption(h, CURLOPT_WRITEDATA, &hop);
  setOption(h, CURLOPT_HEADERFUNCTION, onHeader);
  setOption(h, CURLOPT_HEADERDATA, &hop);

  const auto rc = static_cast<CURLcode>(run(ctx, h.handle, hop));
  curl_->slistFreeAll(headers);
  getInfo(h, CURLINFO_RESPONSE_CODE, &hop.status);

  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && hop.truncated)) return {};
  if (hop.cancelled || ctx.cancelled()) return failStopped();
  // A time-out at the caller's own deadline is the caller's, not the session's time limit.
  bool callersDeadline = deadline && ctx.deadline() && *deadline == *ctx.deadline();
  if (hop.expired || (rc == CURLE_OPERATION_TIMEDOUT && (callersDeadline || ctx.expired())))
    return fail("context deadline exceeded");
  // No name, no connection: the site (or the proxy on the way) cannot be reached at all.
  const bool unreachable =
      rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT;
  return std::unexpected(Error{hop.errbuf[0] ? trimmed(hop.errbuf) : std::string(curl_->easyStrerror(rc)),
                               unreachable ? ErrorKind::unreachable : ErrorKind::other});
}

Result<HttpAnswer> HttpSession::send(const Context& ctx, HttpRequest req) {
  if (!isToken(req.method)) return fail("net/http: invalid method \"" + req.method + "\"");
  // A line break or NUL in a header would write header lines of its own onto the wire.
  for (const auto& [name, value] : req.headers) {
    if (!isToken(name)) return fail("net/http: invalid header field name \"" + name + "\"");
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return fail("请求头 " + name + " 含有换行或 NUL 字符，已拒绝发送");
  }
  // A stop typed since the last transfer (while a form was read, before it is posted) is
  // honoured before anything is sent.
  if (ctx.checkStop()) return failStopped();
  if (ctx.expired()) return fail("context deadline exceeded");

  std::optional<Context::Clock::time_point> deadline = ctx.deadline();
  if (timeoutSec > 0) {
    auto own = Context::deadlineAfter(std::chrono::seconds(timeoutSec));
    if (!deadline || own < *deadline) deadline = own;
  }

  bool changeSent = false;  // a request that changes the site went out, on this hop or one before
  for (int redirects = 0;; ++redirects) {
    Hop hop;
    const Status st = perform(ctx, req, deadline, hop);
    changeSent = changeSent || hop.sent;
    if (!st) {
      // Once a post has gone out, a failure is no proof that the site did not take it.
      Error e = st.error();
      if (changeSent) e.kind = ErrorKind::unanswered;
      return std::unexpected(std::move(e));
    }

    // Only the site's host and its relatives may set cookies; what another host sets (on a
    // redirect, say) is neither stored nor reported, nor learned as a token by the caller.
    std::vector<Cookie> set;
    const auto from = cookieURL(req.url);
    if (from && jar.accepts(*from) && (req.cookieHost.empty() || from->host == req.cookieHost)) {
      for (const auto& [name, value] : hop.headers)
        if (name == "set-cookie")
          if (auto c = parseSetCookie(value)) set.push_back(std::move(*c));
      if (!set.empty()) jar.SetCookies(*from, set);
    }

    std::string location = hop.header("location");
    if (isRedirect(hop.status) && !location.empty()) {
      if (redirects == kMaxRedirects) return fail("Maximum (10) redirects followed");
      auto next = resolveLocation(*curl_, req.url, location);
      if (!next) return std::unexpected(next.error());
      // A session that began over https never goes on in clear text: its cookies and tokens
      // would go out readable to anyone on the way.
      if (req.url.starts_with("https://") && !next->starts_with("https://"))
        return fail(std::string(kInsecureRedirect));
      req.url = std::move(*next);
      if (hop.status != 307 && hop.status != 308) {
        // The request turns into a GET without a body (and so without a body type).
        req.method = "GET";
        req.body.clear();
        std::erase_if(req.headers, [](const auto& h) { return lowerASCII(h.first) == "content-type"; });
      }
      continue;
    }

    HttpAnswer answer;
    answer.status = hop.status;
    answer.body = std::move(hop.body);
    answer.contentType = hop.header("content-type");
    answer.url = std::move(req.url);
    answer.setCookies = std::move(set);
    answer.truncated = hop.truncated;
    return answer;
  }
}

}  // namespace quorvan::client
