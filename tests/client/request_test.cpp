// requestRef against the loopback fake site: URLs, session headers, redirects, status errors,
// the body cap, compressed answers, time limits and broken transfers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::client {
namespace {

using namespace std::chrono_literals;

// A gzip stream made of stored (uncompressed) deflate blocks: valid gzip without zlib.
std::string gzipStored(const std::string& data) {
  // The gzip trailer needs the CRC-32 of the uncompressed bytes: the register starts as all ones,
  // takes in each byte at its low end and is inverted once at the end.
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char b : data) {
    crc ^= b;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in only when a 1 is shifted out. Unsigned arithmetic keeps the wrap-around well
    // defined.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  auto le32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // The length must be given, because the header holds zero bytes and a plain C string would end
  // after its third byte.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::size_t off = 0;
  // The body runs before the test so that empty data still gets one final block of length 0,
  // without which the deflate stream would have no end.
  do {
    // A stored block has a 16-bit length, so longer data is split: 70000 bytes become a block of
    // 65535 that is not last and one of 4465 that is.
    std::size_t n = std::min<std::size_t>(65535, data.size() - off);
    bool last = off + n == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    // The length is followed by its complement, low byte first, which a decoder checks. For 15
    // bytes the four length bytes are 0f 00 f0 ff.
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out.append(data, off, n);
    off += n;
  } while (off < data.size());
  // The order is fixed by the format: checksum first, then the uncompressed size, both
  // little-endian.
  le32(out, crc);
  le32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

class Request : public ::testing::Test {
 protected:
  // A config still holding the default address is pointed at the fake site; any other address is
  // kept. An address set on purpose to the default can't be told apart and is replaced too.
  std::unique_ptr<Client> client(Config cfg = Config{}) {
    if (cfg.BaseURL == Config{}.BaseURL) cfg.BaseURL = site.url();
    return New(cfg);
  }
  // Inside quorvan, the bare name testing finds quorvan::testing, which is why GoogleTest's own
  // namespace is written with leading colons above.
  testing::FakeSite site;
  Context ctx = Context::background();
};

TEST_F(Request, SessionHeadersByMethod) {
  site.reply("*", "/.*", 200, "text/plain", "ok");
  struct Case {
    const char* name;
    std::string method, contentType, body, referer, csrf;
    bool post;
  };
  // A token goes out with GET as well as POST, while a referer given to a GET is dropped. The
  // second row covers both at once.
  std::vector<Case> cases = {
      {"GET without token", "GET", "", "", "", "", false},
      {"GET with token and referer", "GET", "", "", "http://ref/x", "tok", false},
      {"POST without referer", "POST", "application/x-www-form-urlencoded", "a=1", "", "", true},
      {"POST with referer and token", "POST", "text/plain", "hi", "http://ref/y", "tok2", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Config cfg;
    // The extra slashes must vanish: the path checked below is still /topic/1, and Origin is the
    // bare site address.
    cfg.BaseURL = site.url() + "///";
    cfg.CSRFToken = k.csrf;
    cfg.UserAgent = "agent/1";
    auto c = New(cfg);
    // Forgets the requests of the previous case, while the reply set up before the loop goes on
    // answering.
    site.clear();
    auto r = c->requestRef(ctx, k.method, "/topic/1", k.contentType, k.body, k.referer);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->body, "ok");
    EXPECT_EQ(r->contentType, "text/plain");
    auto got = site.last();
    EXPECT_EQ(got.method, k.method);
    EXPECT_EQ(got.path, "/topic/1");
    EXPECT_EQ(got.header("User-Agent"), "agent/1");
    EXPECT_EQ(got.header("Accept"), "application/json, text/html;q=0.9");
    EXPECT_EQ(got.has("X-CSRF-Token"), !k.csrf.empty());
    // Holds for the rows without a token too, since a missing header reads as an empty string.
    EXPECT_EQ(got.header("X-CSRF-Token"), k.csrf);
    EXPECT_EQ(got.has("Origin"), k.post);
    EXPECT_EQ(got.has("X-Requested-With"), k.post);
    EXPECT_EQ(got.has("Referer"), k.post && !k.referer.empty());
    EXPECT_EQ(got.has("Content-Type"), !k.contentType.empty());
    EXPECT_FALSE(got.has("Cookie"));
    if (k.post) {
      EXPECT_EQ(got.header("Origin"), site.url());
      EXPECT_EQ(got.header("X-Requested-With"), "XMLHttpRequest");
      EXPECT_EQ(got.header("Referer"), k.referer);
      EXPECT_EQ(got.header("Content-Type"), k.contentType);
      EXPECT_EQ(got.body, k.body);
    }
  }
}

TEST_F(Request, PathsAreNormalisedAndQueriesSentAsWritten) {
  site.reply("GET", "/.*", 200, "text/plain", "ok");
  struct Case {
    std::string path, wantTarget;
  };
  // A space and each UTF-8 byte of a path are percent-encoded, so two Chinese characters become
  // six escapes. An existing %2F must stay escaped, or it would turn into a path separator. The
  // query keeps its plus signs and brackets, and the fragment is never sent.
  std::vector<Case> cases = {
      {"/topic/a b", "/topic/a%20b"},
      {"/topic/12%203%2F4", "/topic/12%203%2F4"},
      {"/forum/技术", "/forum/%E6%8A%80%E6%9C%AF"},
      {"/?p=1&q=a+b", "/?p=1&q=a+b"},
      {"/api/discussions?page[offset]=20", "/api/discussions?page[offset]=20"},
      {"/x#frag", "/x"},
  };
  auto c = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    ASSERT_TRUE(c->request(ctx, "GET", k.path, "", "").has_value());
    EXPECT_EQ(site.last().target, k.wantTarget);
  }
}

TEST_F(Request, UnusableURLsAndMethodsAreErrors) {
  Config cfg;
  cfg.BaseURL = "";
  // Calls New directly, since client() may swap in the fake site's address and so hide the bad
  // one.
  EXPECT_FALSE(New(cfg)->request(ctx, "GET", "/x", "", "").has_value());
  auto c = client();
  auto bad = c->request(ctx, "GET", "/a%zz", "", "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().message.find("invalid URL escape"), std::string::npos);
  // A method is a single token in HTTP, so a space within it would break the request line.
  EXPECT_FALSE(c->request(ctx, "BAD METHOD", "/", "", "").has_value());
  // The bad escape and the bad method must be refused before anything is sent, not answered with
  // an error by the site.
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(Request, StatusErrorCarriesTheTrimmedBody) {
  site.reply("GET", "/missing", 404, "text/plain", "  not found\n");
  site.reply("POST", "/refused", 500, "application/json", "{\"error\":\"no\"}");
  auto c = client();
  auto r = c->request(ctx, "GET", "/missing", "", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "HTTP 404: not found");
  auto p = c->request(ctx, "POST", "/refused", "", "");
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().message, "HTTP 500: {\"error\":\"no\"}");
}

TEST_F(Request, RedirectsFollowTheUsualRules) {
  site.on("*", "/hop/(301|302|303|307|308)", [](const httplib::Request& req, httplib::Response& res) {
    // "/hop/" is five characters long, so "/hop/307" leaves "307" and one handler serves all five
    // statuses.
    res.status = std::stoi(req.path.substr(5));
    res.set_header("Location", "/final");
  });
  site.on("*", "/final", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + ":" + req.body, "text/x-final");
  });
  struct Case {
    int status;
    std::string want;
  };
  // The final page echoes method and body. After 301, 302 and 303 the POST becomes a GET with no
  // body; 307 and 308 repeat it unchanged.
  std::vector<Case> cases = {{301, "GET:"}, {302, "GET:"}, {303, "GET:"}, {307, "POST:a=1"}, {308, "POST:a=1"}};
  auto c = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    site.clear();
    auto r = c->requestRef(ctx, "POST", "/hop/" + std::to_string(k.status), "application/x-www-form-urlencoded", "a=1",
                           "http://ref/");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->body, k.want);
    EXPECT_EQ(r->contentType, "text/x-final");
    auto reqs = site.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].path, "/final");
    // Content-Type describes the body, so it must go when the body is dropped and stay when the
    // body is sent again.
    EXPECT_EQ(reqs[1].has("Content-Type"), k.status >= 307);
  }
}

TEST_F(Request, RedirectAnswerCookiesAreStoredBeforeFollowing) {
  site.on("GET", "/login", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Set-Cookie", "bbs_auth=1374.sig; Path=/; HttpOnly");
    res.set_header("Location", "/home");
  });
  site.on("GET", "/home", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
  });
  Config cfg;
  cfg.BaseURL = site.url();
  cfg.Cookie = "a=1";
  auto c = New(cfg);
  std::vector<std::string> saved;
  // The store receives the whole cookie header, not just the cookie that changed, and an empty
  // Status reports success.
  c->SetCookieStore([&](const std::string& h) -> Status {
    saved.push_back(h);
    return {};
  });
  auto r = c->request(ctx, "GET", "/login", "", "");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The second request already carries the new cookie behind the configured one, so the redirect
  // answer's headers were taken in before the next hop was sent.
  EXPECT_EQ(r->body, "cookie=a=1; bbs_auth=1374.sig");
  // Comparing the whole list also checks that the store was called exactly once over both hops.
  EXPECT_EQ(saved, std::vector<std::string>{"a=1; bbs_auth=1374.sig"});
  EXPECT_EQ(c->cookieValue("bbs_auth"), "1374.sig");
  // The user id is the part of the bbs_auth value before the dot.
  EXPECT_EQ(c->authUID(), "1374");
}

TEST_F(Request, TooManyRedirectsIsAnError) {
  site.on("GET", "/loop", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  auto r = client()->request(ctx, "GET", "/loop", "", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("redirects"), std::string::npos) << r.error().message;
  // The first request plus ten followed redirects; the eleventh redirect answer ends in the error.
  EXPECT_EQ(site.requests().size(), 11u);
}

TEST_F(Request, LongAnswerIsCutWithoutError) {
  const std::string big(9 * 1024 * 1024, 'x');
  site.reply("GET", "/big", 200, "application/octet-stream", big);
  auto r = client()->request(ctx, "GET", "/big", "", "");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The cap is 8 * 1024 * 1024 bytes. The last of the 9 MiB is dropped, and the call still
  // succeeds.
  EXPECT_EQ(r->body.size(), 8388608u);
}

TEST_F(Request, GzipAnswerIsDecoded) {
  site.on("GET", "/gz", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    // cpp-httplib can compress text answers itself; this content type is not one it compresses, so
    // the body goes out gzipped just once.
    res.set_content(gzipStored("压缩的页面"), "application/x-test");
  });
  auto r = client()->request(ctx, "GET", "/gz", "", "");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "压缩的页面");
  EXPECT_NE(site.last().header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(Request, StallingServerHitsTheTimeLimit) {
  site.on("GET", "/stall", [this](const httplib::Request&, httplib::Response& res) {
    site.stall(5s);
    res.set_content("late", "text/plain");
  });
  Config cfg;
  cfg.BaseURL = site.url();
  cfg.TimeoutSec = 1;
  auto start = std::chrono::steady_clock::now();
  auto r = New(cfg)->request(ctx, "GET", "/stall", "", "");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("timed out"), std::string::npos) << r.error().message;
  // The handler stalls for 5 s and the limit is 1 s, so ending within 3 s shows that the client
  // gave up by itself, with some slack for a slow machine.
  EXPECT_LT(took, 3s);
}

TEST_F(Request, ContextDeadlineAndCancellationStopTheTransfer) {
  site.on("GET", "/stall", [this](const httplib::Request&, httplib::Response& res) {
    site.stall(5s);
    res.set_content("late", "text/plain");
  });
  auto c = client();
  auto start = std::chrono::steady_clock::now();
  // The context's 200 ms run out first, and the message names the context rather than the client's
  // own time limit.
  auto r = c->request(ctx.withTimeout(200ms), "GET", "/stall", "", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  Context cancellable = Context::withCancel();
  std::thread canceller([&] {
    // The pause lets the request get under way, so the cancellation has to interrupt a waiting
    // transfer.
    std::this_thread::sleep_for(100ms);
    cancellable.cancel();
  });
  start = std::chrono::steady_clock::now();
  auto x = c->request(cancellable, "GET", "/stall", "", "");
  // Join before the assertions: a failed ASSERT returns from the test at once, and destroying a
  // thread that is still joinable ends the whole program. The thread also uses cancellable by
  // reference.
  canceller.join();
  ASSERT_FALSE(x.has_value());
  EXPECT_EQ(x.error().message, "context canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  // A cancelled context stays cancelled, so a new request with it fails the same way.
  EXPECT_EQ(c->request(cancellable, "GET", "/stall", "", "").error().message, "context canceled");
}

TEST_F(Request, NoTimeLimitWhenZeroOrLess) {
  site.on("GET", "/slow", [this](const httplib::Request&, httplib::Response& res) {
    site.stall(1200ms);
    res.set_content("late", "text/plain");
  });
  Config cfg;
  cfg.BaseURL = site.url();
  // A negative limit must mean no limit, not one that has already passed, so the answer delayed by
  // 1.2 s still arrives.
  cfg.TimeoutSec = -1;
  auto r = New(cfg)->request(ctx, "GET", "/slow", "", "");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "late");
}

TEST_F(Request, ConnectionClosedMidBodyIsAnError) {
  site.on("GET", "/cut", [](const httplib::Request&, httplib::Response& res) {
    // The answer promises 1000 bytes. The first call, at offset 0, writes 100; the next, at offset
    // 100, returns false, leaving the client 900 bytes short.
    res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // gives up after the first part: the connection closes
      sink.write(std::string(100, 'y').data(), 100);
      return true;
    });
  });
  auto r = client()->request(ctx, "GET", "/cut", "", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().message.empty());
}

TEST_F(Request, TransportErrorIsWordedByTheHTTPLibrary) {
  Config cfg;
  cfg.BaseURL = site.url();
  // The address is read before the stop, so the request goes to a port where the site no longer
  // listens.
  site.stop();
  auto r = New(cfg)->request(ctx, "GET", "/", "", "");
  ASSERT_FALSE(r.has_value());
  // Leaving out the first letter matches both "Connect" and "connect".
  EXPECT_NE(r.error().message.find("onnect"), std::string::npos) << r.error().message;
  // No connection at all: the one failure that says the site cannot be reached.
  EXPECT_EQ(r.error().kind, ErrorKind::unreachable);
  // A topic list reports it as it came.
  auto list = New(cfg)->Topics(ctx, 1);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().kind, ErrorKind::unreachable);
}

TEST_F(Request, AnAnswerOrABrokenOneIsNoUnreachableSite) {
  site.reply("GET", "/missing", 404, "text/plain", "gone");
  site.on("GET", "/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      sink.write(std::string(100, 'y').data(), 100);
      return true;
    });
  });
  auto c = client();
  // One path gives a complete error status and the other a body that breaks off. In both a
  // connection was made, so neither may count as unreachable.
  for (const char* path : {"/missing", "/cut"}) {
    auto r = c->request(ctx, "GET", path, "", "");
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().kind, ErrorKind::other) << path << ": " << r.error().message;
  }
}

TEST_F(Request, Bbs_csrfIsLearnedEvenFromARefusal) {
  // The cookie comes with a 403, so the token must be picked up before the status is turned into
  // an error.
  site.on("POST", "/post", [](const httplib::Request&, httplib::Response& res) {
    res.status = 403;
    res.set_header("Set-Cookie", "bbs_csrf=fresh; Path=/");
    res.set_content("forbidden", "text/plain");
  });
  site.on("POST", "/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "bbs_csrf=; Path=/");
  });
  site.reply("GET", "/", 200, "text/html", "<p>");
  auto c = client();
  auto r = c->request(ctx, "POST", "/post", "", "");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "HTTP 403: forbidden");
  EXPECT_EQ(c->csrf, "fresh");
  ASSERT_TRUE(c->request(ctx, "POST", "/empty", "", "").has_value());
  EXPECT_EQ(c->csrf, "fresh");  // an empty value teaches nothing
  ASSERT_TRUE(c->request(ctx, "GET", "/", "", "").has_value());
  // No token was configured, so the header can only hold the one learned from the refused POST,
  // and it goes out with a GET as well.
  EXPECT_EQ(site.last().header("X-CSRF-Token"), "fresh");
}

TEST_F(Request, ConfiguredCookiesAreSentToTheSiteHostOnly) {
  site.reply("GET", "/.*", 200, "text/plain", "ok");
  Config cfg;
  cfg.BaseURL = site.url() + "/";
  // The two plain cookies keep their written order, unsorted, while the one with a non-ASCII value
  // is left out.
  cfg.Cookie = "b=2; a=1; bad=值";
  auto c = New(cfg);
  ASSERT_TRUE(c->request(ctx, "GET", "/deep/path", "", "").has_value());
  EXPECT_EQ(site.last().header("Cookie"), "b=2; a=1");
  // The same server under another host name gets none of them.
  cfg.BaseURL = "http://localhost:" + std::to_string(site.port());
  auto other = New(cfg);
  // The configured cookies were bound to localhost when New ran. Changing the address afterwards
  // moves the request to the site's own host but not the cookies.
  other->cfg.BaseURL = site.url();
  ASSERT_TRUE(other->request(ctx, "GET", "/", "", "").has_value());
  EXPECT_FALSE(site.last().has("Cookie"));
}

}  // namespace
}  // namespace quorvan::client
