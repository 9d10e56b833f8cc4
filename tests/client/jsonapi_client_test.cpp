// API mode against the loopback fake site: list, discussion and reply requests.
#include <gtest/gtest.h>

#include "client/jsonapi.h"
#include "site_client.h"

namespace quorvan::client {
namespace {

using testing::csrfMetaPage;
using testing::SiteClient;

constexpr const char* kAPI = "application/vnd.api+json";

TEST(JSONAPIClient, ListPagesAskForOffsets) {
  for (auto [page, query] : {std::pair{1, "page[offset]=0"}, std::pair{3, "page[offset]=40"}}) {
    SiteClient s("", "", true);
    s.site.reply("GET", "/api/discussions", 200, kAPI,
                 R"({"data":[{"type":"discussions","id":"1","attributes":{"title":"a"}},{"type":"posts","id":"2"}]})");
    auto t = s.c->Topics(s.ctx, page);
    ASSERT_TRUE(t) << t.error().message;
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].Title, "a");
    EXPECT_EQ(s.site.last().path, "/api/discussions");
    EXPECT_EQ(s.site.last().query, query);
    EXPECT_FALSE(s.site.last().has("Referer"));
  }
}

TEST(JSONAPIClient, Failures) {
  struct Case {
    int status;
    const char* type;
    const char* body;
    const char* err;
  } cases[] = {
      {200, "text/html; charset=UTF-8", "<html>Just a moment...</html>",
       "JSON:API 返回非 JSON（Content-Type: text/html; charset=UTF-8），可能是 Cloudflare 拦截"},
      {503, "text/html", "blocked", "HTTP 503: blocked"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s("", "", true);
    s.site.on("GET", "/api/discussions.*", [&](const httplib::Request&, httplib::Response& res) {
      res.status = k.status;
      res.set_content(k.body, k.type);
    });
    auto list = s.c->Topics(s.ctx, 1);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().message, k.err);
    auto one = s.c->Topic(s.ctx, "7");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message, k.err);
  }
  SiteClient s("", "", true);
  s.site.reply("GET", "/api/discussions", 200, kAPI, R"({"data":[{"type":"discussions","id":7}]})");
  EXPECT_FALSE(s.c->Topics(s.ctx, 1));
}

TEST(JSONAPIClient, TopicIsNormalised) {
  SiteClient s("", "", true);
  s.site.reply("GET", "/api/discussions/7", 200, kAPI, R"({
    "data":{"type":"discussions","id":"7","attributes":{"title":"主题"},
      "relationships":{"posts":{"data":[{"type":"posts","id":"1"},{"type":"posts","id":"2"}]}}},
    "included":[{"type":"posts","id":"1","attributes":{"content":"见 /topic/5","number":1}},
                {"type":"posts","id":"2","attributes":{"content":"二楼"}}]})");
  auto page = s.c->Topic(s.ctx, "7");
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->topic.URL, "/topic/7");
  ASSERT_EQ(page->posts.size(), 2u);
  EXPECT_EQ(page->posts[0].Content, std::string("见 ") + kDefaultSiteOrigin + "/topic/5");
  EXPECT_EQ(page->posts[1].Floor, 2);                   // numbered by position
  EXPECT_EQ(page->posts[1].URL, "/topic/7?floor=0");    // the link built from the document stays
}

TEST(JSONAPIClient, ReplyLearnsATokenThenPostsTheDocument) {
  SiteClient s("", "", true);
  s.site.reply("GET", "/", 200, "text/html", csrfMetaPage("HOME"));
  s.site.reply("POST", "/api/posts", 201, kAPI, R"({"data":{"type":"posts","id":"99"}})");
  ASSERT_TRUE(s.c->Reply(s.ctx, "42", "a<b> & \"c\""));
  auto reqs = s.site.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/");
  const auto& post = reqs[1];
  EXPECT_EQ(post.path, "/api/posts");
  EXPECT_EQ(post.body,
            R"({"data":{"attributes":{"content":"a\u003cb\u003e \u0026 \"c\""},)"
            R"("relationships":{"discussion":{"data":{"id":"42","type":"discussions"}}},"type":"posts"}})");
  EXPECT_EQ(post.header("Content-Type"), kAPI);
  EXPECT_EQ(post.header("X-CSRF-Token"), "HOME");
  EXPECT_FALSE(post.has("Referer"));

  // A known token needs no home page.
  SiteClient known("bbs_csrf=C", "", true);
  known.site.reply("POST", "/api/posts", 201, kAPI, "{}");
  ASSERT_TRUE(known.c->Reply(known.ctx, "42", "x"));
  ASSERT_EQ(known.site.requests().size(), 1u);
  EXPECT_EQ(known.site.last().header("X-CSRF-Token"), "C");
}

TEST(JSONAPIClient, ReplyAnswers) {
  struct Case {
    int status;
    const char* body;
    const char* err;  // nullptr: success
  } cases[] = {
      {201, R"({"data":{}})", nullptr},
      {200, R"({"errors":[]})", nullptr},
      // The site's words alone: the front end puts "回复失败: " before them.
      {200, R"({"errors":[{"code":"permission_denied"}]})", "permission_denied"},
      {200, R"({"errors":[{"code":"c","detail":"太长"},{"detail":"x"}]})", "太长"},
      {200, R"({"errors":[{"code":403}]})", nullptr},  // not an errors document of the known shape
      {422, R"({"errors":[{"detail":"d"}]})", R"(HTTP 422: {"errors":[{"detail":"d"}]})"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s("bbs_csrf=C", "", true);
    s.site.reply("POST", "/api/posts", k.status, kAPI, k.body);
    auto r = s.c->Reply(s.ctx, "1", "hi");
    if (!k.err) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.err);
    }
  }
}

}  // namespace
}  // namespace quorvan::client
