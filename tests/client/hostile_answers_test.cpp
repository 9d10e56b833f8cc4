// The client against a site that answers badly or hostilely: JSON nested beyond reason,
// cookies from other hosts or without limit, forms that point elsewhere, tokens that would
// add header lines, posts turned away to the login page, absurd time limits.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "client/cookie_jar.h"
#include "client/jsonapi.h"
#include "client/paths.h"
#include "client/post_answer.h"
#include "site_client.h"

namespace quorvan::client {
namespace {

using namespace std::chrono_literals;
using testing::SiteClient;

using testing::kJSON;
using testing::kHTML;
// Compared word for word by the tests below, so a change of the limit or of the wording in the
// client has to be made here too.
constexpr const char* kTooDeep = "JSON 嵌套过深（超过 128 层）";

// ---- nesting depth ----

TEST(HostileJSON, DeepAnswersAreErrorsForEveryReader) {
  // 8 MiB of opening brackets that are never closed. The expected error is the one about depth,
  // not about a missing end, so the parser has to stop at the limit instead of reading on or
  // recursing further.
  const std::string brackets(8 << 20, '[');
  // A JSON:API document that is fine but for one attribute nested 100,000 levels deep.
  const std::string deepDoc = R"({"data":[],"included":[{"type":"users","id":"1","attributes":{"x":)" +
                              std::string(100000, '[') + std::string(100000, ']') + "}}]}";
  struct Case {
    const char* name;
    bool api;
    std::string body;
    std::function<Status(SiteClient&)> op;
  };
  // Drops the value of any Result and keeps only its error, so operations with different return
  // types fit the one function type in the table.
  auto ok = [](auto r) -> Status {
    if (r) return {};
    return std::unexpected(r.error());
  };
  const std::vector<Case> cases = {
      {"Topics", false, brackets, [&](SiteClient& s) { return ok(s.c->Topics(s.ctx, 1)); }},
      {"Topic", false, brackets, [&](SiteClient& s) { return ok(s.c->Topic(s.ctx, "7")); }},
      {"Messages", false, brackets, [&](SiteClient& s) { return ok(s.c->Messages(s.ctx)); }},
      {"Notifications", false, brackets, [&](SiteClient& s) { return ok(s.c->Notifications(s.ctx)); }},
      {"UserActivity", false, brackets, [&](SiteClient& s) { return ok(s.c->UserActivity(s.ctx, "topics")); }},
      {"Reply", false, brackets, [&](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
      {"Checkin", false, brackets, [&](SiteClient& s) { return ok(s.c->Checkin(s.ctx)); }},
      {"API Topics", true, deepDoc, [&](SiteClient& s) { return ok(s.c->Topics(s.ctx, 1)); }},
      {"API Topic", true, brackets, [&](SiteClient& s) { return ok(s.c->Topic(s.ctx, "7")); }},
      {"API Reply", true, brackets, [&](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new site and client per case, so that nothing carries over from the operation before. The
    // last argument switches API mode.
    SiteClient s("bbs_auth=1374.sig; bbs_csrf=C", "", k.api);
    // The pattern covers every method and path, so an operation gets the deep body whichever
    // request it makes first.
    s.site.reply("*", "/.*", 200, kJSON, k.body);
    const Status st = k.op(s);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, kTooDeep);
  }
}

// ---- floods of values ----

// The body limit filled with one item after head, closed by tail.
std::string flood(std::string head, const std::string& item, const std::string& tail) {
  while (head.size() + item.size() + tail.size() < (8u << 20)) head += item;
  // Needs an item that ends in a comma and at least one that fitted; otherwise this would cut a
  // character off the head.
  head.pop_back();  // the last item's comma
  return head + tail;
}

TEST(HostileJSON, FloodsOfValuesAreErrorsForEveryReader) {
  // An item of three bytes fits about 2.8 million times into 8 MiB, and "0," about 4.2 million
  // times, both far above the limit of 250000. The nesting stays shallow, so the depth limit
  // cannot be what refuses them.
  const std::string included = flood(R"({"data":[],"included":[)", "{},", "]}");
  const std::string objects = flood("[", "{},", "]");
  const std::string zeros = flood("[", "0,", "]");
  struct Case {
    const char* name;
    bool api;
    // A reference, so that the table does not copy 8 MiB per row; the three strings above have to
    // outlive it.
    const std::string& body;
    std::function<Status(SiteClient&)> op;
  };
  auto ok = [](auto r) -> Status {
    if (r) return {};
    return std::unexpected(r.error());
  };
  const std::vector<Case> cases = {
      {"Topics, zeros", false, zeros, [&](SiteClient& s) { return ok(s.c->Topics(s.ctx, 1)); }},
      {"Topics, objects", false, objects, [&](SiteClient& s) { return ok(s.c->Topics(s.ctx, 1)); }},
      {"Topic", false, objects, [&](SiteClient& s) { return ok(s.c->Topic(s.ctx, "7")); }},
      {"Messages", false, objects, [&](SiteClient& s) { return ok(s.c->Messages(s.ctx)); }},
      {"UserActivity", false, objects, [&](SiteClient& s) { return ok(s.c->UserActivity(s.ctx, "topics")); }},
      {"Reply", false, zeros, [&](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
      {"Checkin", false, objects, [&](SiteClient& s) { return ok(s.c->Checkin(s.ctx)); }},
      {"API Topics", true, included, [&](SiteClient& s) { return ok(s.c->Topics(s.ctx, 1)); }},
      {"API Topic", true, included, [&](SiteClient& s) { return ok(s.c->Topic(s.ctx, "7")); }},
      {"API Reply", true, objects, [&](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s("bbs_auth=1374.sig; bbs_csrf=C", "", k.api);
    s.site.reply("*", "/.*", 200, kJSON, k.body);
    const Status st = k.op(s);
    ASSERT_FALSE(st);
    // The same text for both modes and for small and large items: the limit counts values, not
    // bytes.
    EXPECT_EQ(st.error().message, "JSON 数据过多（超过 250000 个值）");
  }
}

// A topic's answer is read under the request's context: a stop key ends the reading of a JSON
// answer as it parses, and of a page after its parse too, between the readers' steps.
TEST(HostileJSON, StopKeysEndTheReadingOfATopicsAnswer) {
  // 20,000 posts of one field each stay well below the limit on values, even with the keys
  // counted, so only the stop request can end the first reading.
  std::string posts = R"({"topic":{"id":"7"},"posts":[)";
  for (int i = 0; i < 20000; ++i) posts += i ? R"(,{"content":"x"})" : R"({"content":"x"})";
  posts += "]}";
  auto asked = std::make_shared<int>(0);
  auto probe = std::make_shared<StopProbe>();
  // Says yes from the first question on and counts the questions.
  probe->stopRequested = [asked] { return ++*asked > 0; };
  const Context stopping = Context::background().withStopProbe(probe);
  Answer json{posts, kJSON, ""};
  // The budget holds only a pointer, so the context has to live as long as the answer is being
  // read.
  json.budget.ctx = &stopping;
  auto got = readTopicAnswer("7", json);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "context canceled");
  // One question was enough: the first yes ends the reading, and nothing asks again on the way
  // out.
  EXPECT_EQ(*asked, 1);

  // Asked to stop only once the page has been parsed: the readers do not go on.
  std::string page = "<html><body><ul>";
  for (int i = 1; i <= 200; ++i)
    page += "<li class=\"post-item post-entry\"><div class=\"post-content\"><p>" + std::to_string(i) + "</p></div></li>";
  Answer html{page, "text/html", ""};
  auto parsed = std::make_shared<StopProbe>();
  // html.page is null until the page has been parsed, so this probe lets the parse run through and
  // says yes to the first question after it. It refers to html itself, which therefore has to stay
  // in place during the read.
  parsed->stopRequested = [&html] { return html.page != nullptr; };
  const Context afterParse = Context::background().withStopProbe(parsed);
  html.budget.ctx = &afterParse;
  got = readTopicAnswer("7", html);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "context canceled");
  ASSERT_TRUE(html.page && *html.page);  // the page itself was read whole

  // Neither stops a reading that nobody stops.
  Answer again{posts, kJSON, ""};
  // The same body with no context in its budget reads in full, which shows that the error above
  // came from the probe and not from the body.
  auto read = readTopicAnswer("7", again);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->posts.size(), 20000u);
}

TEST(HostileJSON, DeepBodyWithoutAJSONTypeIsStillAnError) {
  SiteClient s;
  // The content type says HTML, but the body is still tried as JSON. The depth error must come
  // through, and must not be taken as "not JSON, so read it as a page".
  s.site.reply("GET", "/", 200, "text/html", std::string(1 << 20, '['));
  auto t = s.c->Topics(s.ctx, 1);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, kTooDeep);
}

TEST(HostileJSON, InvalidUTF8InAnswersReadsAsReplacementCharacters) {
  SiteClient s;
  // Two invalid bytes give two replacement characters, one for each, and the rest of the title
  // survives. The space after \xfe also ends the escape, which would otherwise take in the "b".
  s.site.reply("GET", "/", 200, kJSON, "[{\"id\":\"1\",\"title\":\"a\xff\xfe b\"}]");
  auto t = s.c->Topics(s.ctx, 1);
  ASSERT_TRUE(t) << t.error().message;
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ((*t)[0].Title, "a\uFFFD\uFFFD b");
}

// ---- cookies ----

TEST(HostileCookies, DomainRelated) {
  struct Case {
    const char* host;
    const char* site;
    bool want;
  } cases[] = {
      {"bbs.example.org", "bbs.example.org", true},
      {"m.bbs.example.org", "bbs.example.org", true},  // a subdomain
      {"example.org", "bbs.example.org", true},        // a parent domain
      {"evil.com", "bbs.example.org", false},
      {"bbs.example.org.evil.com", "bbs.example.org", false},
      {"xbbs.example.org", "bbs.example.org", false},
      {"localhost", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"0.0.1", "127.0.0.1", false},  // IP addresses match only themselves
      {"", "bbs.example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(domainRelated(c.host, c.site), c.want) << c.host << " / " << c.site;
}

TEST(HostileCookies, AnotherHostCannotReplaceTheSession) {
  SiteClient s("bbs_auth=1374.sig; bbs_csrf=MINE");
  const std::string foreign = "http://localhost:" + std::to_string(s.site.port());
  std::vector<std::string> saved;
  s.c->SetCookieStore([&](const std::string& h) -> Status {
    saved.push_back(h);
    return {};
  });
  s.site.on("GET", "/go", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(foreign + "/evil");
  });
  s.site.on("GET", "/evil", [](const httplib::Request& req, httplib::Response& res) {
    // Sets the cookies only when asked under the foreign name, so they can come from no other
    // host.
    if (req.get_header_value("Host").starts_with("localhost")) {
      res.set_header("Set-Cookie", "bbs_auth=999.evil; Path=/");
      res.set_header("Set-Cookie", "bbs_csrf=EVIL; Path=/");
    }
    res.set_content("ok", "text/plain");
  });
  auto r = s.c->request(s.ctx, "GET", "/go", "", "");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(s.find("GET", "/evil"));  // the foreign host was reached
  // Nothing was saved, so the foreign cookies cannot reach the next run through the store either.
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(s.c->cookies.at("bbs_auth"), "1374.sig");
  EXPECT_EQ(s.c->authUID(), "1374");
  EXPECT_EQ(s.c->csrfToken(), "MINE");

  // The checks above look at the client's state; this request shows that the jar behind the Cookie
  // header has not changed either.
  s.site.reply("GET", "/next", 200, "text/plain", "ok");
  ASSERT_TRUE(s.c->request(s.ctx, "GET", "/next", "", ""));
  const auto next = s.find("GET", "/next");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->header("Cookie"), "bbs_auth=1374.sig; bbs_csrf=MINE");
  EXPECT_EQ(next->header("X-CSRF-Token"), "MINE");
}

TEST(HostileCookies, TheSiteItselfStillSetsThem) {
  SiteClient s("bbs_auth=1374.sig");
  std::vector<std::string> saved;
  s.c->SetCookieStore([&](const std::string& h) -> Status {
    saved.push_back(h);
    return {};
  });
  // The cookie comes with the redirect, not with the final answer, so the client has to collect
  // cookies from the steps in between.
  s.site.on("GET", "/go", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "bbs_csrf=NEW; Path=/");
    res.set_redirect("/there");
  });
  s.site.reply("GET", "/there", 200, "text/plain", "ok");
  ASSERT_TRUE(s.c->request(s.ctx, "GET", "/go", "", ""));
  // One save, with the complete header: the configured cookie first, then the new one. A store
  // that got only the new cookie would lose the session.
  EXPECT_EQ(saved, std::vector<std::string>{"bbs_auth=1374.sig; bbs_csrf=NEW"});
  EXPECT_EQ(s.c->csrfToken(), "NEW");
}

// Counts separators plus one: "a=1; b=2; c=3" holds two separators, so three cookies. The empty
// header is handled first, or it would count as one.
std::size_t cookieCount(const std::string& header) {
  if (header.empty()) return 0;
  std::size_t n = 1;
  for (std::size_t at = header.find("; "); at != std::string::npos; at = header.find("; ", at + 2)) ++n;
  return n;
}

// One answer of sixty new cookies goes over the cap of fifty: the site's newest give way, in
// the jar and in the saved header alike, and the user's session stays in both (and so in the
// next request and the next run). A second flood changes nothing.
TEST(HostileCookies, AFloodOfCookiesNeverPushesOutTheSession) {
  SiteClient s("bbs_auth=1374.sig; bbs_csrf=tok");
  std::vector<std::string> saved;
  s.c->SetCookieStore([&](const std::string& h) -> Status {
    saved.push_back(h);
    return {};
  });
  // Pads the number to five digits, so name('f', 47) is "f00047". Fixed-width names also keep a
  // search for one name from matching the start of a longer one. The number may have at most five
  // digits, since 5 - n.size() is unsigned and would wrap.
  const auto name = [](char prefix, int i) {
    std::string n = std::to_string(i);
    return std::string(1, prefix) + std::string(5 - n.size(), '0') + n;
  };
  // fNNNNN=v for 0 to 59, then gNNNNN=v for 0 to 59.
  for (char prefix : {'f', 'g'}) {
    const std::string path = std::string("/set-") + prefix;
    // prefix is captured by value because the site keeps the handler after the loop step that made
    // it is over.
    s.site.on("GET", path, [&, prefix](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 60; ++i) res.set_header("Set-Cookie", name(prefix, i) + "=v");
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(s.c->request(s.ctx, "GET", path, "", ""));
  }
  ASSERT_EQ(saved.size(), 1u);  // the second flood found no room
  // The configuration in memory and the header handed to the store have to agree, or this run and
  // the next would use different sessions.
  EXPECT_EQ(saved[0], s.c->cfg.Cookie);
  EXPECT_EQ(cookieCount(saved[0]), 50u);
  EXPECT_EQ(cookieValue(saved[0], "bbs_auth"), "1374.sig");
  EXPECT_EQ(cookieValue(saved[0], "bbs_csrf"), "tok");
  // The two configured cookies leave 48 of the 50 places, taken by f00000 to f00047; f00048 is the
  // first to find none.
  EXPECT_EQ(cookieValue(saved[0], name('f', 47)), "v");
  EXPECT_EQ(cookieValue(saved[0], name('f', 48)), "");
  EXPECT_EQ(s.c->cookies.size(), 50u);
  EXPECT_EQ(s.c->authUID(), "1374");

  s.site.reply("GET", "/next", 200, "text/plain", "ok");
  // Checks the header actually sent, since the jar that fills it could differ from the cookies map
  // and the saved text.
  ASSERT_TRUE(s.c->request(s.ctx, "GET", "/next", "", ""));
  const std::string sent = s.find("GET", "/next")->header("Cookie");
  EXPECT_EQ(cookieCount(sent), 50u) << sent;
  EXPECT_EQ(cookieValue(sent, "bbs_auth"), "1374.sig") << sent;
  EXPECT_EQ(cookieValue(sent, "bbs_csrf"), "tok") << sent;
  EXPECT_EQ(cookieValue(sent, name('f', 47)), "v") << sent;
  EXPECT_EQ(sent.find(name('f', 48)), std::string::npos) << sent;
  EXPECT_EQ(sent.find(name('g', 0)), std::string::npos) << sent;

  // The next run starts from the saved header and keeps the session through another flood.
  SiteClient next(saved[0]);
  next.site.on("GET", "/set", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 60; ++i) res.set_header("Set-Cookie", name('h', i) + "=v; Path=/");
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(next.c->request(next.ctx, "GET", "/set", "", ""));
  // The saved header already fills all 50 places, so none of the new cookies gets in. Cookies read
  // from a saved header count as the user's own.
  EXPECT_EQ(next.c->cookies.size(), 50u);
  EXPECT_EQ(next.c->cookieValue("bbs_auth"), "1374.sig");
}

// More configured cookies than the cap: all of them are kept and sent, and the site adds none.
TEST(HostileCookies, TheUsersOwnCookiesAreNeverDropped) {
  // One session cookie and 55 others make 56, six over the cap.
  std::string configured = "bbs_auth=1374.sig";
  for (int i = 0; i < 55; ++i) configured += "; u" + std::to_string(i) + "=1";
  SiteClient s(configured);
  s.site.on("GET", "/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "extra=1; Path=/");
    res.set_header("Set-Cookie", "u3=2; Path=/");  // a new value for one of the user's own
    res.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(s.c->request(s.ctx, "GET", "/set", "", ""));
  // The cap holds back only what the site adds. "extra" is new and finds no room, while "u3"
  // already has its place and takes the new value.
  EXPECT_EQ(s.c->cookies.size(), 56u);
  EXPECT_FALSE(s.c->cookies.contains("extra"));
  EXPECT_EQ(s.c->cookies.at("u3"), "2");
  s.site.reply("GET", "/next", 200, "text/plain", "ok");
  ASSERT_TRUE(s.c->request(s.ctx, "GET", "/next", "", ""));
  const std::string sent = s.find("GET", "/next")->header("Cookie");
  EXPECT_EQ(cookieCount(sent), 56u) << sent;
  EXPECT_EQ(cookieValue(sent, "u3"), "2");
  EXPECT_EQ(cookieValue(sent, "extra"), "");
}

TEST(HostileCookies, OversizedCookiesAreIgnored) {
  // The limit is 4096 bytes for name and value together: 4 + 4092 just fits, 4 + 4093 is one too
  // many.
  struct Case {
    std::size_t valueSize;  // with the four-byte name "size"
    bool kept;
  } cases[] = {{4092, true}, {4093, false}, {100 * 1024 - 64, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.valueSize);
    // Tested twice, first on the parser alone and then through a real answer, so that the size
    // check holds on the path that requests take.
    EXPECT_EQ(parseSetCookie("size=" + std::string(k.valueSize, 'x')).has_value(), k.kept);
    SiteClient s("bbs_auth=1");
    s.site.on("GET", "/set", [&](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "size=" + std::string(k.valueSize, 'x') + "; Path=/");
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(s.c->request(s.ctx, "GET", "/set", "", ""));
    EXPECT_EQ(s.c->cookies.contains("size"), k.kept);
    // The second request goes out after the first answer was taken in, so its Cookie header shows
    // whether the cookie was kept for sending.
    ASSERT_TRUE(s.c->request(s.ctx, "GET", "/set", "", ""));
    EXPECT_EQ(s.site.last().header("Cookie").find("size=") != std::string::npos, k.kept);
  }
}

TEST(HostileCookies, HugeMaxAgeLastsInsteadOfOverflowing) {
  CookieJar jar;
  const CookieURL site{"https", "bbs.example.org", "/"};
  // The largest signed 64-bit number. Added to the current time it would overflow, and a sum
  // wrapped to a negative time would make the cookie expired at once. The empty value also checks
  // that "h=" is a cookie and not a removal.
  auto c = parseSetCookie("h=; Max-Age=9223372036854775807");
  ASSERT_TRUE(c);
  auto d = parseSetCookie("k=1; Max-Age=9223372036854775807");
  ASSERT_TRUE(d);
  const std::int64_t now = 1'700'000'000;
  jar.SetCookies(site, {*c, *d}, now);
  // Asked one second before the largest time there is: both cookies still count as valid, so the
  // expiry has to stop at the top of the range.
  auto sent = jar.Cookies(site, std::numeric_limits<std::int64_t>::max() - 1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].name, "k");
}

TEST(HostileCookies, JarKeepsFiftyTheNewestGiveWay) {
  CookieJar jar;
  const CookieURL site{"https", "bbs.example.org", "/"};
  // Configure marks the cookie as the user's own; those that come through SetCookies below count
  // as the site's.
  jar.Configure(site, {*parseSetCookie("bbs_auth=1")}, 100);
  for (int i = 0; i < 70; ++i) {
    auto c = parseSetCookie("n" + std::to_string(i) + "=v");
    ASSERT_TRUE(c);
    // Added one at a time, so the cap also has to hold across many answers and not just within
    // one.
    jar.SetCookies(site, {*c}, 100);
    if (i == 5) jar.SetCookies(site, {*parseSetCookie("n0=again")}, 100);  // a new value keeps its age
  }
  auto sent = jar.Cookies(site, 100);
  ASSERT_EQ(sent.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(sent.front().name, "bbs_auth");
  EXPECT_EQ(sent[1].name, "n0");
  EXPECT_EQ(sent[1].value, "again");
  // bbs_auth and n0 to n48 make 50, so n49 to n69 were turned away. The older cookies win, which
  // keeps a late flood from replacing what the site set first.
  EXPECT_EQ(sent.back().name, "n48");
  // A cookie removed, then one that has expired, make room for the next ones.
  jar.SetCookies(site, {*parseSetCookie("n1=; Max-Age=0")}, 100);
  // Takes the place that n1 left and expires at 110. At 200 it no longer counts, so "late" gets
  // that place.
  jar.SetCookies(site, {*parseSetCookie("brief=1; Max-Age=10")}, 100);
  jar.SetCookies(site, {*parseSetCookie("late=1")}, 200);
  sent = jar.Cookies(site, 200);
  ASSERT_EQ(sent.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(sent.back().name, "late");
  // The user's own cookie, given a new value by the site, is still never the one to go.
  jar.SetCookies(site, {*parseSetCookie("bbs_auth=2")}, 200);
  // The jar is full again, so none of the five stays and "late" is still the last. A site's new
  // value for bbs_auth must not turn it into one of the site's cookies, or it could be dropped
  // here.
  for (int i = 0; i < 5; ++i) jar.SetCookies(site, {*parseSetCookie("m" + std::to_string(i) + "=v")}, 200);
  sent = jar.Cookies(site, 200);
  ASSERT_EQ(sent.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(sent.front().name, "bbs_auth");
  EXPECT_EQ(sent.front().value, "2");
  EXPECT_EQ(sent.back().name, "late");
}

// ---- the new-topic form's action ----

constexpr const char* kFormPage = R"(<form class="ajax-reply-form" action="%ACTION%">
<input type="hidden" name="_csrf" value="F"><input name="title"><textarea name="content"></textarea></form>)";

TEST(HostileForms, ActionIsResolvedAgainstThePageAndKeptOnTheSite) {
  struct Case {
    std::string page;    // the new-topic page path
    std::string action;
    std::string posted;  // the path posted to; empty: refused, nothing posted
  };
  // The action is resolved like a link on the page: "../up" from /forum/topic_edit gives /up, and
  // "?step=2" keeps the page's own path. ".evil.com/x" shows why joining strings is not enough:
  // glued to the site's address it would name another host, while resolved it is only a path.
  // Scheme, host and port all have to match, so //evil.example/x and the https form of this http
  // site are refused.
  const std::vector<Case> cases = {
      {"/topic_edit", "/topic_submit", "/topic_submit"},
      {"/topic_edit", "topic_submit", "/topic_submit"},
      {"/forum/topic_edit", "sub/x?a=1", "/forum/sub/x"},
      {"/forum/topic_edit", "../up", "/up"},
      {"/topic_edit", "%SELF%/abs", "/abs"},
      {"/topic_edit", ".evil.com/x", "/.evil.com/x"},
      {"/topic_edit", "?step=2", "/topic_edit"},
      {"/topic_edit", "https://bbs.example.org.evil.com/x", ""},
      {"/topic_edit", "//evil.example/x", ""},
      {"/topic_edit", "http://127.0.0.1:1/x", ""},
      {"/topic_edit", "https://%HOST%/x", ""},  // the site's host and port, but another scheme
      {"/topic_edit", "javascript:alert(1)", ""},
      {"/topic_edit", "x%zz", ""},         // a broken escape
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.action);
    SiteClient s("bbs_csrf=C");
    // Changed after the client was built: the endpoint is read when the operation runs.
    s.c->cfg.Endpoints.NewTopic = k.page;
    std::string action = k.action;
    // The port is known only once the site runs, so the table holds marks that are replaced here;
    // both marks are six characters long.
    if (action.starts_with("%SELF%")) action.replace(0, 6, s.base());
    if (auto at = action.find("%HOST%"); at != std::string::npos)
      action.replace(at, 6, "127.0.0.1:" + std::to_string(s.site.port()));
    std::string page = kFormPage;
    page.replace(page.find("%ACTION%"), 8, action);
    s.site.reply("GET", k.page, 200, kHTML, page);
    // Takes a post on any path, so one sent to the wrong place shows up in the path check below
    // instead of as a failed request.
    s.site.reply("POST", ".*", 200, kJSON, R"({"ok":1,"topic_id":"5"})");
    auto r = s.c->NewTopic(s.ctx, "t", "c", "");
    if (k.posted.empty()) {
      ASSERT_FALSE(r);
      // The refusal has to name the form's address, and nothing may have been posted: the form
      // holds the token and the user's text.
      EXPECT_NE(r.error().message.find("表单地址"), std::string::npos) << r.error().message;
      EXPECT_EQ(s.count("POST"), 0u);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(s.count("POST"), 1u);
    EXPECT_EQ(s.site.last().path, k.posted);
  }
}

TEST(HostileForms, TargetsWithControlBytesDoNotResolve) {
  // The strings with a NUL are given their length, since a plain literal would end at it.
  for (const std::string& link : {std::string("x\x01y"), std::string("/a\0b", 4), std::string("https://bbs.example.org/\n")}) {
    auto r = sitePathOf("https://bbs.example.org", "https://bbs.example.org/topic_edit", link);
    ASSERT_FALSE(r) << link;
    EXPECT_TRUE(r.error().message.starts_with("无法解析表单地址")) << r.error().message;
  }
  // Letter case in the host and the default port 443 do not make another site. "c d" replaces the
  // last segment "b" and its space is escaped, which gives /a/c%20d.
  EXPECT_EQ(sitePathOf("https://bbs.example.org", "https://BBS.example.org:443/a/b", "c d").value(), "/a/c%20d");
}

// ---- header injection ----

TEST(HostileHeaders, PageTokensWithLineBreaksAreRefused) {
  SiteClient s("bbs_csrf=C");
  // The HTML parser turns &#13;&#10; into a real line break, so the token read from the page would
  // start a second header line if it were copied into X-CSRF-Token.
  s.site.reply("GET", "/topic_edit", 200, kHTML,
               R"(<form action="/topic_edit"><input type="hidden" name="_csrf" value="T&#13;&#10;X-Evil: 1">
<textarea name="content"></textarea></form>)");
  s.site.reply("POST", "/topic_edit", 200, kJSON, R"({"ok":1})");
  // The post still goes out: a page token that cannot be used gives way to the one from the
  // cookie, here "C".
  ASSERT_TRUE(s.c->NewTopic(s.ctx, "t", "c", ""));
  const auto post = s.find("POST", "/topic_edit");
  ASSERT_TRUE(post);
  // The form field and the header have to carry the same token, so both fall back together.
  EXPECT_EQ(post->files.at("_csrf"), "C");
  EXPECT_EQ(post->header("X-CSRF-Token"), "C");
  EXPECT_FALSE(post->has("X-Evil"));
}

TEST(HostileHeaders, NoHeaderValueWithALineBreakOrNULGoesOut) {
  // A lone line feed and a NUL are refused just like the full CR LF pair. The error names the
  // header, so a user can find the wrong setting.
  for (const std::string& agent : {std::string("a\r\nX-Evil: 1"), std::string("a\0b", 3), std::string("a\nb")}) {
    SiteClient s;
    s.c->cfg.UserAgent = agent;
    s.site.reply("GET", "/", 200, "text/plain", "ok");
    auto r = s.c->request(s.ctx, "GET", "/", "", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "请求头 User-Agent 含有换行或 NUL 字符，已拒绝发送");
    // The check comes before any traffic: the request is not sent without the header or with a
    // shortened one.
    EXPECT_TRUE(s.site.requests().empty());
  }
}

TEST(HostileHeaders, URLsWithControlBytesAreRefused) {
  // A NUL would end the URL where libcurl reads it: the request would go to another host.
  for (const std::string& url : {std::string("https://bbs.e\0vil.org/x", 24), std::string("https://h/x?a=\0b", 17),
                                std::string("https://h/\x7f"), std::string("https://h/x?a=1\r\nb")}) {
    auto r = normalizeRequestURL(url);
    ASSERT_FALSE(r) << url;
    // Only the end is compared, as the message begins with text that depends on the URL. The check
    // covers the query and the byte 0x7f too.
    EXPECT_TRUE(r.error().message.ends_with("net/url: invalid control character in URL")) << r.error().message;
  }
  // A space is no control byte: it is escaped as %20 and the query stays as it was.
  EXPECT_EQ(normalizeRequestURL("https://h/a b?q=1").value(), "https://h/a%20b?q=1");
}

// ---- posts turned away to the login page ----

TEST(HostilePosts, ALoginPageAnswerIsAnExpiredSession) {
  struct Case {
    const char* name;
    bool api;
    std::function<Status(SiteClient&)> op;
  };
  auto ok = [](auto r) -> Status {
    if (r) return {};
    return std::unexpected(r.error());
  };
  const std::vector<Case> cases = {
      {"Reply", false, [](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
      {"NewTopic", false, [&](SiteClient& s) { return ok(s.c->NewTopic(s.ctx, "t", "c", "")); }},
      {"Checkin", false, [&](SiteClient& s) { return ok(s.c->Checkin(s.ctx)); }},
      {"SendMessage", false, [&](SiteClient& s) { return ok(s.c->SendMessage(s.ctx, "12", "", "hi")); }},
      {"API Reply", true, [](SiteClient& s) { return s.c->Reply(s.ctx, "7", "hi"); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The client has a session cookie and a token, so the operation gets as far as its post.
    SiteClient s("bbs_auth=1374.sig; bbs_csrf=C", "", k.api);
    // NewTopic fetches this page first. It has no form and no password field, so the expired
    // session must be recognised from the answer to the post.
    s.site.reply("GET", "/topic_edit", 200, kHTML, "<p>发帖</p>");
    // The client follows the redirect and ends with status 200, so only the page itself tells that
    // the post was not taken. The field type is written in capitals there to show that case does
    // not matter.
    s.site.on("POST", ".*", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/login"); });
    s.site.reply("GET", "/login", 200, kHTML,
                 R"(<html><body><h1>登录</h1><form action="/login" method="post"><input name="username">
<input type="PASSWORD" name="password"><button>登录</button></form></body></html>)");
    const Status st = k.op(s);
    ASSERT_FALSE(st);
    // The same message for all five, so that callers can tell an expired session from other
    // failures in either mode.
    EXPECT_EQ(st.error().message, kLoginExpired);
  }
}

// A page with a password field that is not the login page is no expired session: a check-in
// answered by it counts as taken, and a reply as neither taken nor refused.
TEST(HostilePosts, OtherPagesWithFormsAreNoExpiredSession) {
  SiteClient s("bbs_csrf=C");
  // The only form leads to /search, and the password field stands outside it. The words that
  // report success do not settle the reply either, since they are only text on a page.
  const std::string page = R"(<form action="/search"><input name="q"></form><input type="password"><p>回复成功</p>)";
  s.site.reply("POST", "/reply_edit", 200, kHTML, page);
  s.site.reply("POST", "/daily_checkin", 200, kHTML, page);
  const Status reply = s.c->Reply(s.ctx, "7", "hi");
  ASSERT_FALSE(reply);
  // The error kind sets this apart from a refusal: the reply may have been posted, so sending it
  // again could post it twice.
  EXPECT_EQ(reply.error().kind, ErrorKind::unconfirmed);
  EXPECT_NE(reply.error().message, kLoginExpired);
  EXPECT_TRUE(s.c->Checkin(s.ctx));
}

// ---- time limits and trimming ----

TEST(HostileLimits, AHugeTimeLimitMeansNoPracticalLimit) {
  SiteClient s;
  s.site.on("GET", "/slow", [&](const httplib::Request&, httplib::Response& res) {
    // Long enough that a limit which overflowed to zero or below would end the request before the
    // answer comes.
    s.site.stall(300ms);
    res.set_content("late", "text/plain");
  });
  // In nanoseconds 10,000,000,000 seconds is 10^19, more than the 9.2 * 10^18 a signed 64-bit
  // number holds; the second value overflows in any finer unit. The limit has to be capped before
  // it is converted.
  for (std::int64_t limit : {std::int64_t{10'000'000'000}, std::numeric_limits<std::int64_t>::max()}) {
    Config cfg;
    cfg.BaseURL = s.base();
    cfg.TimeoutSec = limit;
    auto r = New(cfg)->request(s.ctx, "GET", "/slow", "", "");
    ASSERT_TRUE(r) << limit << ": " << r.error().message;
    EXPECT_EQ(r->body, "late");
  }
  // Here the overflow would come from adding the limit to the current time to get a deadline.
  auto far = s.c->request(s.ctx.withTimeout(std::chrono::steady_clock::duration::max()), "GET", "/slow", "", "");
  EXPECT_TRUE(far) << far.error().message;
}

TEST(HostileLimits, UnicodeWhiteSpaceIsTrimmed) {
  SiteClient s;
  // The ideographic space, the no-break space and the em space are several bytes each in UTF-8, so
  // a trim that knows only ASCII would leave them in the error text.
  s.site.reply("GET", "/gone", 404, "text/plain", "\u3000\u00a0 not found\u2003\n");
  auto r = s.c->request(s.ctx, "GET", "/gone", "", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "HTTP 404: not found");

  s.site.reply("GET", "/forum/12", 200, kJSON, "[]");
  ASSERT_TRUE(s.c->ForumTopics(s.ctx, "\u300012\u00a0", 1));
  EXPECT_EQ(s.site.last().path, "/forum/12");
}

// ---- JSON:API lookups ----

TEST(HostileJSONAPI, ManyPostsFindTheirIncludedResources) {
  // Every post reference and its author are looked up among the included resources; with a
  // duplicate, the first one counts.
  constexpr int kPosts = 3000;
  std::string refs, included;
  for (int i = 1; i <= kPosts; ++i) {
    const std::string id = std::to_string(i);
    refs += (i > 1 ? "," : "") + std::string(R"({"type":"posts","id":")") + id + "\"}";
    // Every item ends in a comma, because the three resources added after the loop follow it. The
    // authors run from u0 to u6, of which only u3 will be included.
    included += R"({"type":"posts","id":")" + id + R"(","attributes":{"number":)" + id +
                R"(},"relationships":{"user":{"data":{"type":"users","id":"u)" + std::to_string(i % 7) + "\"}}}},";
  }
  // The duplicates come after the originals, so a lookup where the last one wins would give "重复"
  // as the author and 999 as the first floor.
  included += R"({"type":"users","id":"u3","attributes":{"displayName":"三"}},)"
              R"({"type":"users","id":"u3","attributes":{"displayName":"重复"}},)"
              R"({"type":"posts","id":"1","attributes":{"number":999}})";
  const std::string doc = R"({"data":{"type":"discussions","id":"9","relationships":{"posts":{"data":[)" + refs +
                          "]}}},\"included\":[" + included + "]}";
  auto page = parseDiscussionDoc(doc);
  ASSERT_TRUE(page) << page.error().message;
  ASSERT_EQ(page->posts.size(), static_cast<std::size_t>(kPosts));
  EXPECT_EQ(page->posts[0].Floor, 1);
  // Post 3 has the author u3, as 3 % 7 = 3. Post 4 has u4, which is not among the included
  // resources, so the name for an unknown author stands in.
  EXPECT_EQ(page->posts[2].Author, "三");
  EXPECT_EQ(page->posts[3].Author, "匿名");
  EXPECT_EQ(page->posts[kPosts - 1].Floor, kPosts);

  auto d = decodeJSONAPIDoc(R"({"data":[],"included":[{"type":"tags","id":"1","attributes":{"name":"a"}}]})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->tagName("1"), "a");
  EXPECT_EQ(d->tagName("2"), "");
  jsonapiResource extra;
  extra.Type = "tags";
  extra.ID = "2";
  extra.Attributes["name"] = "b";
  // Tag "2" was just looked up and not found, so neither that miss nor an index built earlier may
  // hide the new resource.
  d->Included.push_back(extra);  // a resource added after the first lookup is found too
  EXPECT_EQ(d->tagName("2"), "b");
}

}  // namespace
}  // namespace quorvan::client
