// Cookie headers, the session's cookie map and its persistence, the jar's storage rules, the
// user id and the order in which CSRF tokens are chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "client/client.h"
#include "client/cookie_jar.h"
#include "startup/config_file.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"

namespace quorvan::client {
namespace {

// Drops the attributes and keeps names and values in the order given, so a comparison also checks
// order and duplicates.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Cookie>& cs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& c : cs) out.emplace_back(c.name, c.value);
  return out;
}

// A bad pair is dropped alone and the rest of the header still counts. Each pair splits at its
// first "=", so "v=a=b" gives "v" and "a=b"; a bare "flag" is kept with an empty value, and
// repeated names stay in header order.
TEST(ParseCookieHeader, Cases) {
  using P = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string header;
    P want;
  };
  std::vector<Case> cases = {
      {"", {}},
      {" \t ", {}},
      {"a=1; b=2", {{"a", "1"}, {"b", "2"}}},
      {" a=1 ;;b=2 ; ", {{"a", "1"}, {"b", "2"}}},
      {"flag; x=", {{"flag", ""}, {"x", ""}}},
      {"q=\"quoted\"", {{"q", "quoted"}}},
      {"v=a=b", {{"v", "a=b"}}},
      {"sp=a b", {{"sp", "a b"}}},
      {"bad=值; ok=1", {{"ok", "1"}}},
      {"bad=a\\b; bad2=a\"b; ok=1", {{"ok", "1"}}},
      {"a b=1; (x)=2; é=3; ok=1", {{"ok", "1"}}},
      {"=1; ok=1", {{"ok", "1"}}},
      {"a=1; a=2", {{"a", "1"}, {"a", "2"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.header);
    EXPECT_EQ(pairs(parseCookieHeader(k.header)), k.want);
  }
}

// Unlike parseCookieHeader, this lookup returns the raw text: quotes stay on, and "a = 1" does not
// answer to "a" because the space before "=" counts as part of the name. The first of two equal
// names wins. An absent name and a bare "flag" both give an empty string.
TEST(CookieValuePlain, Cases) {
  struct Case {
    std::string header, name, want;
  };
  std::vector<Case> cases = {
      {"a=1; b=2", "b", "2"},     {"a = 1", "a", ""},          {" a=1", "a", "1"},
      {"A=1", "a", ""},           {"q=\"x\"", "q", "\"x\""},   {"v=a=b", "v", "a=b"},
      {"flag; a=1", "flag", ""},  {"", "a", ""},               {"a=1;a=2", "a", "1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.header + " / " + k.name);
    EXPECT_EQ(cookieValue(k.header, k.name), k.want);
  }
}

TEST(ParseSetCookie, AttributesAsSent) {
  auto c = parseSetCookie("sid=\"abc\"; Path=/x; Domain=.Example.org; Max-Age=0; Secure; HttpOnly");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "abc");
  EXPECT_EQ(c->path, "/x");
  EXPECT_EQ(c->domain, ".Example.org");
  EXPECT_EQ(c->maxAge, 0);
  EXPECT_TRUE(c->secure);
  EXPECT_TRUE(c->httpOnly);
  EXPECT_FALSE(c->expires.has_value());

  auto e = parseSetCookie("a=1; Max-Age=-5; Expires=Wed, 21 Oct 2015 07:28:00 GMT");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->maxAge, -5);
  ASSERT_TRUE(e->expires.has_value());
  // 21 October 2015 is 16729 days after the epoch, and 16729 * 86400 + 7 * 3600 + 28 * 60 =
  // 1445412480, so the date is read as UTC.
  EXPECT_EQ(e->expires->sec, 1445412480);

  // An attribute that cannot be read is ignored while the cookie itself is kept. Leading zeros
  // make Max-Age unreadable: "007" gives no value, not 7.
  auto junk = parseSetCookie("a=1; Max-Age=007; Expires=someday");
  ASSERT_TRUE(junk.has_value());
  EXPECT_FALSE(junk->maxAge.has_value());
  EXPECT_FALSE(junk->expires.has_value());

  EXPECT_FALSE(parseSetCookie("novalue").has_value());
  EXPECT_FALSE(parseSetCookie("a b=1").has_value());
  EXPECT_FALSE(parseSetCookie("a=值").has_value());
}

TEST(CookieJarRules, StorageAndMatching) {
  CookieJar jar;
  const std::int64_t now = 1'700'000'000;
  CookieURL site{"https", "bbs.example.org", "/topic/1"};
  // "defpath" has no path of its own, so it gets the directory of the request path: "/topic/1"
  // gives "/topic". "foreign" is refused since other.org does not cover the host, and "gone"
  // expired one second before now.
  jar.SetCookies(site,
                 {
                     Cookie{"host", "1", {}, {}, "", "/", false, false},
                     Cookie{"dom", "2", {}, {}, ".example.org", "/", false, false},
                     Cookie{"deep", "3", {}, {}, "", "/topic", false, false},
                     Cookie{"defpath", "4", {}, {}, "", "", false, false},
                     Cookie{"sec", "5", {}, {}, "", "/", true, false},
                     Cookie{"short", "6", 10, {}, "", "/", false, false},
                     Cookie{"foreign", "7", {}, {}, "other.org", "/", false, false},
                     Cookie{"gone", "8", {}, Time{now - 1, 0, 0, true}, "", "/", false, false},
                 },
                 now);
  using P = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    CookieURL url;
    std::int64_t at;
    P want;
  };
  std::vector<Case> cases = {
      {{"https", "bbs.example.org", "/topic/1"}, now,
       {{"deep", "3"}, {"defpath", "4"}, {"host", "1"}, {"dom", "2"}, {"sec", "5"}, {"short", "6"}}},
      {{"http", "bbs.example.org", "/"}, now, {{"host", "1"}, {"dom", "2"}, {"short", "6"}}},
      {{"https", "www.example.org", "/topic"}, now, {{"dom", "2"}}},
      {{"https", "bbs.example.org", "/topical"}, now + 11, {{"host", "1"}, {"dom", "2"}, {"sec", "5"}}},
      {{"https", "other.org", "/"}, now, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url.scheme + "://" + k.url.host + k.url.path);
    EXPECT_EQ(pairs(jar.Cookies(k.url, k.at)), k.want);
  }
  // Max-Age=0 removes the stored cookie of the same name, domain and path ("short" has
  // expired by now as well).
  jar.SetCookies(site, {Cookie{"host", "", 0, {}, "", "/", false, false}}, now + 12);
  EXPECT_EQ(pairs(jar.Cookies({"http", "bbs.example.org", "/"}, now + 12)), (P{{"dom", "2"}}));
}

TEST(CookieJarRules, IPHostsTakeOnlyHostOnlyCookies) {
  CookieJar jar;
  CookieURL ip{"http", "127.0.0.1", "/"};
  jar.SetCookies(ip,
                 {Cookie{"a", "1", {}, {}, "", "/", false, false}, Cookie{"b", "2", {}, {}, "0.0.1", "/", false, false},
                  Cookie{"c", "3", {}, {}, "127.0.0.1", "/", false, false}},
                 0);
  EXPECT_EQ(pairs(jar.Cookies(ip, 0)), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"c", "3"}}));
}

class CookieMerge : public ::testing::Test {
 protected:
  // The store is attached after New, so saved records calls made from then on. The callback holds
  // this, so a client must not outlive the fixture.
  std::unique_ptr<Client> client(const std::string& header) {
    Config cfg;
    cfg.BaseURL = site.url();
    cfg.Cookie = header;
    auto c = New(cfg);
    c->SetCookieStore([this](const std::string& h) -> Status {
      saved.push_back(h);
      return {};
    });
    return c;
  }
  // The site answers /set with the given Set-Cookie headers.
  void sets(std::vector<std::string> lines) {
    // The lines are copied into the handler because it runs after sets has returned. The headers
    // are a multimap, so each emplace adds a separate Set-Cookie line.
    site.on("GET", "/set", [lines](const httplib::Request&, httplib::Response& res) {
      for (const auto& l : lines) res.headers.emplace("Set-Cookie", l);
      res.set_content("ok", "text/plain");
    });
  }
  testing::FakeSite site;
  std::vector<std::string> saved;
  Context ctx = Context::background();
};

TEST_F(CookieMerge, SiteAnswersMergeIntoTheSavedHeader) {
  struct Case {
    const char* name;
    std::string configured;
    std::vector<std::string> setCookies;
    std::vector<std::string> wantSaved;
    std::string wantHeader;
  };
  // The configured text stays as written until a cookie really changes; then the header is rebuilt
  // from the parsed cookies, sorted by name. So an answer of "a=1" leaves "b=2; a=1" unsorted and
  // unsaved, while a rebuild also drops the unparsable "bad" pair and the quotes around "v".
  std::vector<Case> cases = {
      {"new cookie, sorted header", "b=2; a=1", {"c=3; Path=/"}, {"a=1; b=2; c=3"}, "a=1; b=2; c=3"},
      {"same value changes nothing", "b=2; a=1", {"a=1"}, {}, "b=2; a=1"},
      {"Max-Age=0 deletes", "b=2; a=1", {"b=x; Max-Age=0"}, {"a=1"}, "a=1"},
      {"Max-Age=0 for an unknown name", "a=1", {"z=1; Max-Age=0"}, {}, "a=1"},
      {"past Expires deletes", "a=1; b=2", {"a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}, {"b=2"}, "b=2"},
      // Only what the jar takes for the site's host and the path "/" reaches the saved header.
      {"another domain, refused by the jar", "a=1", {"o=9; Domain=other.example"}, {}, "a=1"},
      {"a sub-path", "a=1", {"p=8; Path=/deep"}, {}, "a=1"},
      {"a deletion for a sub-path", "a=1", {"a=x; Path=/deep; Max-Age=0"}, {}, "a=1"},
      {"the site's own domain", "a=1", {"d=7; Domain=127.0.0.1; Path=/"}, {"a=1; d=7"}, "a=1; d=7"},
      {"dropped configured pair is gone after a change", "bad=值; q=\"v\"", {"n=1"}, {"n=1; q=v"}, "n=1; q=v"},
      {"several in one answer, one store call", "", {"x=1", "y=2", "x=3"}, {"x=3; y=2"}, "x=3; y=2"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    saved.clear();
    sets(k.setCookies);
    auto c = client(k.configured);
    ASSERT_TRUE(c->request(ctx, "GET", "/set", "", "").has_value());
    // Comparing the whole list also checks the number of store calls: an empty list means the
    // callback was not called, and one entry for three Set-Cookie lines means one call for the
    // answer.
    EXPECT_EQ(saved, k.wantSaved);
    EXPECT_EQ(c->cfg.Cookie, k.wantHeader);
  }
}

// A hostile answer can neither replace the saved session nor delete it: a cookie for another
// domain is refused by the jar, a deletion for another path takes nothing of the site's root,
// and neither reaches the saved header, the session's cookie map or the next request. The
// site's own change of the session, at its root, still does.
TEST_F(CookieMerge, AnswersCannotTakeTheSessionOver) {
  struct Case {
    const char* name;
    std::vector<std::string> setCookies;
    std::vector<std::string> wantSaved;
    std::string wantAuth;  // in the next request
  };
  const std::vector<Case> cases = {
      {"another domain", {"bbs_auth=HIJACK; Domain=attacker.test"}, {}, "1374.sig"},
      {"another domain, with the site's path", {"bbs_auth=HIJACK; Domain=attacker.test; Path=/"}, {}, "1374.sig"},
      {"deleted for another path", {"bbs_auth=gone; Path=/somewhere/else; Max-Age=0"}, {}, "1374.sig"},
      {"expired for another path", {"bbs_auth=gone; Path=/x; Expires=Thu, 01 Jan 1970 00:00:01 GMT"}, {}, "1374.sig"},
      {"the site renews it", {"bbs_auth=2000.new; Path=/"}, {"bbs_auth=2000.new; bbs_csrf=tok"}, "2000.new"},
      {"the site ends it", {"bbs_auth=; Path=/; Max-Age=0"}, {"bbs_csrf=tok"}, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    saved.clear();
    sets(k.setCookies);
    site.reply("GET", "/next", 200, "text/plain", "ok");
    auto c = client("bbs_auth=1374.sig; bbs_csrf=tok");
    ASSERT_TRUE(c->request(ctx, "GET", "/set", "", "").has_value());
    EXPECT_EQ(saved, k.wantSaved);
    EXPECT_EQ(c->cookieValue("bbs_auth"), k.wantAuth);
    // An ended session must be gone from the map; a leftover entry with an empty value would pass
    // the check above but fail here.
    EXPECT_EQ(c->cookies.contains("bbs_auth"), !k.wantAuth.empty());
    ASSERT_TRUE(c->request(ctx, "GET", "/next", "", "").has_value());
    const std::string sent = site.last().header("Cookie");
    EXPECT_EQ(cookieValue(sent, "bbs_auth"), k.wantAuth) << sent;
    // cookieValue stops at the first bbs_auth, so the whole header is searched for a second one
    // behind it.
    EXPECT_EQ(sent.find("HIJACK"), std::string::npos) << sent;
  }
}

// The jar reports only what it took at the site's root: its host (or a domain that takes the
// host in) and the path "/"; what a host below the site's sets for itself is stored for that
// host, and not saved.
TEST(TrackingJar, ReportsOnlyWhatTheSiteRootCarries) {
  std::vector<std::vector<std::string>> reported;
  trackingCookieJar jar([&](const std::vector<Cookie>& set) {
    std::vector<std::string> names;
    for (const Cookie& c : set) names.push_back(c.name + "=" + c.value);
    reported.push_back(names);
  });
  jar.seedSite("https://bbs.example.org", {Cookie{"bbs_auth", "1", {}, {}, "", "", false, false}});
  const auto from = [](const std::string& url) { return *cookieURL(url); };
  // Set from /topic/1, "defpath" falls to "/topic" like "sub", so neither counts as the root's.
  // The last line deletes bbs_auth under "/topic", which does not match the seeded cookie at "/".
  const std::vector<std::string> lines = {
      "root=1; Path=/",  "domain=2; Domain=example.org; Path=/", "sub=3; Path=/topic", "bbs_auth=4; Domain=evil.org",
      "defpath=5",       "bbs_auth=; Path=/topic; Max-Age=0",
  };
  std::vector<Cookie> set;
  for (const std::string& l : lines) set.push_back(*parseSetCookie(l));
  jar.SetCookies(from("https://bbs.example.org/topic/1"), set);
  jar.SetCookies(from("https://img.bbs.example.org/a.png"), {*parseSetCookie("img=6; Path=/")});
  jar.SetCookies(from("https://bbs.example.org/x"), {*parseSetCookie("bbs_auth=7; Path=/")});
  // Three SetCookies calls give two reports: the img call has nothing for the site's root, so the
  // callback is not run with an empty list.
  const std::vector<std::vector<std::string>> want = {{"root=1", "domain=2"}, {"bbs_auth=7"}};
  EXPECT_EQ(reported, want);
  // What was stored still goes where its scope says.
  std::vector<std::string> sent;
  for (const Cookie& c : jar.Cookies(from("https://bbs.example.org/topic/2"))) sent.push_back(c.name + "=" + c.value);
  // The two "/topic" cookies lead because their path is longer. bbs_auth precedes root and domain
  // although its new value came last: replacing a cookie keeps the place it got when seeded.
  EXPECT_EQ(sent, (std::vector<std::string>{"sub=3", "defpath=5", "bbs_auth=7", "root=1", "domain=2"}));
}

// Either sign of expiry is enough: "a" goes for its past date in spite of a Max-Age of 3600, where
// the usual cookie standard would let Max-Age win.
TEST_F(CookieMerge, ExpiryRuleOfTheMap) {
  auto c = client("a=1; b=2; c=3; d=4");
  // updateCookies is given no time, so the dates are set around the real clock, with margins of a
  // minute and an hour that a slow run should not cross.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  Time past{now - 60, 0, 0, true};
  Time future{now + 3600, 0, 0, true};
  c->updateCookies({
      Cookie{"a", "9", 3600, past, "", "", false, false},   // positive Max-Age, past expiry: expired
      Cookie{"b", "9", -1, {}, "", "", false, false},       // negative Max-Age: expired
      Cookie{"c", "9", {}, future, "", "", false, false},   // future expiry: kept with the new value
      Cookie{"d", "4", {}, {}, "", "", false, false},       // neither, same value: unchanged
  });
  EXPECT_EQ(c->cookieHeader(), "c=9; d=4");
  EXPECT_EQ(saved, std::vector<std::string>{"c=9; d=4"});
}

// The failure reaches neither the request's result nor the cookies in memory: the merged header
// stays in cfg.Cookie though the store refused it.
TEST_F(CookieMerge, StoreErrorIsIgnored) {
  auto c = client("a=1");
  c->SetCookieStore([](const std::string&) -> Status { return fail("disk full"); });
  sets({"b=2"});
  auto r = c->request(ctx, "GET", "/set", "", "");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(c->cfg.Cookie, "a=1; b=2");
}

TEST_F(CookieMerge, StoreCallbackWritesTheConfigurationFile) {
  testing::TempDir dir;
  const std::string path = dir / "conf/config.json";
  Config record;
  record.BaseURL = site.url();
  record.Cookie = "b=2; a=1";
  record.APIMode = true;
  ASSERT_TRUE(startup::SaveConfig(path, record).has_value());

  auto c = New(record);
  // The whole record is saved with its new header, so settings such as APIMode survive. The
  // callback refers to record and path, which are declared before the client and so outlive it.
  c->SetCookieStore([&](const std::string& header) -> Status {
    record.Cookie = header;
    return startup::SaveConfig(path, record);
  });
  sets({"c=3; Path=/; HttpOnly"});
  ASSERT_TRUE(c->request(ctx, "GET", "/set", "", "").has_value());

  auto loaded = startup::LoadConfig(path);
  ASSERT_TRUE(loaded.status.has_value());
  EXPECT_EQ(loaded.config.Cookie, "a=1; b=2; c=3");
  EXPECT_TRUE(loaded.config.APIMode);
}

TEST_F(CookieMerge, JarIsReadFirstThenTheConfiguredHeader) {
  auto c = client("bbs_auth=1374.old; only=cfg");
  sets({"bbs_auth=2000.new; Path=/"});
  ASSERT_TRUE(c->request(ctx, "GET", "/set", "", "").has_value());
  EXPECT_EQ(c->cookieValue("bbs_auth"), "2000.new");
  EXPECT_EQ(c->authUID(), "2000");
  EXPECT_EQ(c->cookieValue("only"), "cfg");
  EXPECT_EQ(c->cookieValue("none"), "");

  // Without a usable base URL the jar is never asked.
  Config cfg;
  cfg.BaseURL = "not a url";
  cfg.Cookie = "bbs_auth=55";
  EXPECT_EQ(New(cfg)->cookieValue("bbs_auth"), "55");
  // A configured value with a line break or NUL is no value, and so no token to send.
  cfg.BaseURL = "https://bbs.example.org";
  // The explicit length of 40 is needed because of the NUL: as a plain C string the header would
  // end after 12 bytes and not reach "x" and "ok". If the text changes, the count must follow.
  cfg.Cookie = std::string("bbs_csrf=\"=\xff\0\x03 1; x=\r\nX-Evil: 1; ok=fine", 40);
  auto odd = New(cfg);
  EXPECT_EQ(odd->cookieValue("bbs_csrf"), "");
  EXPECT_EQ(odd->cookieValue("x"), "");
  EXPECT_EQ(odd->csrfToken(), "");
  EXPECT_EQ(odd->cookieValue("ok"), "fine");
}

TEST(AuthUID, FromTheAuthCookie) {
  struct Case {
    std::string cookie, want;
  };
  // The id is the part before the first dot, so "a.b.c" gives "a". With no dot, or with the dot in
  // front as in ".abc", the whole value is returned.
  std::vector<Case> cases = {
      {"bbs_auth=1374.abcdef", "1374"}, {"bbs_auth=.abc", ".abc"}, {"bbs_auth=1374", "1374"},
      {"bbs_auth=a.b.c", "a"},          {"other=1", ""},           {"bbs_auth=", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.cookie);
    Config cfg;
    cfg.Cookie = k.cookie;
    EXPECT_EQ(New(cfg)->authUID(), k.want);
  }
}

TEST(CSRFTokenOrder, FirstNonEmptyWins) {
  struct Case {
    const char* name;
    std::string learned, cookie, configured, want;
  };
  // The configured token ranks between bbs_csrf and the other cookies. Names decide, not
  // positions: flarum_csrf wins though it comes last in its header. An empty value counts as none,
  // so "bbs_csrf=" falls through to "csrf".
  std::vector<Case> cases = {
      {"learned first", "L", "bbs_csrf=B; flarum_csrf=F", "C", "L"},
      {"then bbs_csrf", "", "bbs_csrf=B; flarum_csrf=F", "C", "B"},
      {"configured before the other cookies", "", "flarum_csrf=F; csrf=X", "C", "C"},
      {"flarum_csrf", "", "csrf_token=T; csrf=X; flarum_csrf=F", "", "F"},
      {"csrf", "", "csrf_token=T; csrf=X", "", "X"},
      {"csrf_token", "", "csrf_token=T", "", "T"},
      {"empty values skipped", "", "bbs_csrf=; csrf=X", "", "X"},
      {"none", "", "a=1", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Config cfg;
    cfg.Cookie = k.cookie;
    cfg.CSRFToken = k.configured;
    auto c = New(cfg);
    c->csrf = k.learned;
    EXPECT_EQ(c->csrfToken(), k.want);
  }
}

}  // namespace
}  // namespace quorvan::client
