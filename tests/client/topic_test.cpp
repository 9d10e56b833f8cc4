// Opening a topic: the JSON answer forms, the HTML page, and the completion of the result.
#include <gtest/gtest.h>

#include "client/client.h"
#include "support/fake_site.h"
#include "support/origin.h"

namespace quorvan::client {
namespace {

using testing::kOrigin;

// Neither post has a usable floor: the first says 0, the second says nothing, so floors 1 and 2
// have to come from the position in the list. The link in the first text is relative, for the test
// of site links.
const char* kTopicHTML = R"(<html><body>
<h1 class="post-content-title">页面标题</h1>
<ul>
<li class="post-item post-entry" id="post-11" data-floor="0"><a class="post-author" href="/user/5">amy</a>
  <div class="post-content"><p>first see /topic/3</p></div></li>
<li class="post-item post-entry" id="post-12"><a class="post-author" href="/user/6">ben</a>
  <div class="post-content"><p>second</p></div></li>
</ul></body></html>)";

class TopicRead : public ::testing::Test {
 protected:
  // In `client()->Topic(...)` the client is destroyed at the end of that statement, before the
  // result is looked at, so a result has to own its data.
  std::unique_ptr<Client> client() {
    Config cfg;
    cfg.BaseURL = site.url();
    return New(cfg);
  }
  testing::FakeSite site;
  Context ctx = Context::background();
};

TEST_F(TopicRead, JSONAnswerWithTopicAndPostsIsNormalised) {
  // The body carries no id, link or floor; these are filled in from the id asked for and the
  // post's place in the list.
  site.reply("GET", "/topic/7", 200, "application/json",
             R"({"topic":{"title":"T"},"posts":[{"content":"see /topic/5"}]})");
  auto r = client()->Topic(ctx, "7");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->topic.ID, "7");
  EXPECT_EQ(r->topic.URL, "/topic/7");
  EXPECT_EQ(r->topic.Title, "T");
  ASSERT_EQ(r->posts.size(), 1u);
  EXPECT_EQ(r->posts[0].TopicID, "7");
  EXPECT_EQ(r->posts[0].Floor, 1);
  EXPECT_EQ(r->posts[0].URL, "/topic/7?floor=1");
  EXPECT_EQ(r->posts[0].Content, "see " + kOrigin + "/topic/5");
  EXPECT_EQ(site.last().target, "/topic/7");
}

// Forms are tried in turn: topic with posts, single record, page. The declared type does not
// settle the choice: JSON sent as text/plain is read as JSON, and HTML sent as application/json
// reaches the page reader. In the last row an array for "topic" fails the first form and a quoted
// "replies" the second.
TEST_F(TopicRead, AnswerForms) {
  struct Case {
    const char* name;
    std::string contentType, body;
    std::string wantID, wantTitle, wantURL;
    std::size_t wantPosts;
  };
  std::vector<Case> cases = {
      // No "topic" and no "posts": the first form still decodes, to an empty head.
      {"bare record", "application/json", R"({"id":"9","title":"Bare"})", "7", "", "/topic/7", 0},
      // The first form fails on "topic": the answer read as one topic record, not normalised.
      {"topic record fallback", "text/plain", R"({"topic":5,"title":"X"})", "", "X", "", 0},
      {"JSON type with an HTML body", "application/json", kTopicHTML, "7", "页面标题", "/topic/7", 2},
      {"HTML page", "text/html", kTopicHTML, "7", "页面标题", "/topic/7", 2},
      {"HTML page without posts", "text/html", "<html><p>nothing</p></html>", "7", "", "/topic/7", 0},
      // Neither form decodes: the page reader gets the body.
      {"undecodable answer", "application/json", R"({"topic":[],"replies":"3"})", "7", "", "/topic/7", 0},
  };
  auto c = client();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // One client asks for the same path in each case, so an answer kept from an earlier case would
    // show up here as a mismatch.
    site.reply("GET", "/topic/7", 200, k.contentType, k.body);
    auto r = c->Topic(ctx, "7");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->topic.ID, k.wantID);
    EXPECT_EQ(r->topic.Title, k.wantTitle);
    EXPECT_EQ(r->topic.URL, k.wantURL);
    EXPECT_EQ(r->posts.size(), k.wantPosts);
  }
}

TEST_F(TopicRead, HTMLPostsGetFloorsLinksAndAbsoluteSiteLinks) {
  site.reply("GET", "/topic/42", 200, "text/html", kTopicHTML);
  auto r = client()->Topic(ctx, "42");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->posts.size(), 2u);
  EXPECT_EQ(r->posts[0].ID, "11");
  EXPECT_EQ(r->posts[0].Author, "amy");
  EXPECT_EQ(r->posts[0].Floor, 1);
  EXPECT_EQ(r->posts[0].URL, "/topic/42?floor=1");
  EXPECT_NE(r->posts[0].Content.find("first see " + kOrigin + "/topic/3"), std::string::npos) << r->posts[0].Content;
  EXPECT_EQ(r->posts[1].Floor, 2);
  EXPECT_EQ(r->posts[1].TopicID, "42");
  EXPECT_EQ(r->posts[1].URL, "/topic/42?floor=2");
}

TEST_F(TopicRead, PathAndErrors) {
  // This pattern also matches /t/404, so the reply set further down has to win over it.
  site.reply("GET", "/t/.*", 200, "text/html", "<html></html>");
  Config cfg;
  cfg.BaseURL = site.url();
  cfg.Endpoints.Topic = "/t/{id}";
  auto c = New(cfg);
  ASSERT_TRUE(c->Topic(ctx, "12 3/4").has_value());
  // The id is escaped as one path segment: the space becomes %20 and the slash %2F, so it cannot
  // split the path.
  EXPECT_EQ(site.last().target, "/t/12%203%2F4");

  site.reply("GET", "/t/404", 404, "text/html", "\n gone \n");
  auto r = c->Topic(ctx, "404");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "HTTP 404: gone");
}

TEST(NormalizeTopicResult, FloorsLinksAndContent) {
  std::vector<Post> posts(3);
  // The first post keeps its floor and URL, but its TopicID "other" gives way to "77". The third
  // post has no floor and gets 2 + 1 = 3, the same number, so floors may repeat.
  posts[0].Floor = 3;
  posts[0].TopicID = "other";
  posts[0].URL = "/kept";
  // The first link follows a letter and stays as it is; those after "(" and after the line break
  // get the origin.
  posts[0].Content = "abc/topic/5 and (/topic/6) and\n/user/7";
  posts[1].Content = kOrigin + "/topic/8";
  posts[2].Content = "plain";
  Topic head;
  head.ID = "given";
  head.URL = "https://x/topic/given";
  auto r = normalizeTopicResult("77", posts, head);
  EXPECT_EQ(r.topic.ID, "given");
  EXPECT_EQ(r.topic.URL, "https://x/topic/given");
  ASSERT_EQ(r.posts.size(), 3u);
  struct Want {
    std::int64_t floor;
    std::string url, content;
  };
  std::vector<Want> want = {
      {3, "/kept", "abc/topic/5 and (" + kOrigin + "/topic/6) and\n" + kOrigin + "/user/7"},
      {2, "/topic/77?floor=2", kOrigin + "/topic/8"},
      {3, "/topic/77?floor=3", "plain"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.posts[i].TopicID, "77");
    EXPECT_EQ(r.posts[i].Floor, want[i].floor);
    EXPECT_EQ(r.posts[i].URL, want[i].url);
    EXPECT_EQ(r.posts[i].Content, want[i].content);
  }
  // A second pass changes nothing.
  auto again = normalizeTopicResult("77", r.posts, r.topic);
  // This needs floors and URLs to be kept once set, and a link that already has its origin not to
  // get a second one.
  EXPECT_EQ(again.posts, r.posts);

  // The id goes into the URL as given, space included, unlike in the request path.
  auto empty = normalizeTopicResult("a b", {}, Topic{});
  EXPECT_EQ(empty.topic.ID, "a b");
  EXPECT_EQ(empty.topic.URL, "/topic/a b");
  EXPECT_TRUE(empty.posts.empty());
}

}  // namespace
}  // namespace quorvan::client
