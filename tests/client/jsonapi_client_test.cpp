// API mode against the loopback fake site: list, discussion and reply requests.
#include <gtest/gtest.h>

#include "client/jsonapi.h"
#include "site_client.h"
#include "support/stock_forum.h"

namespace quorvan::client {
namespace {

using testing::askedIDs;
using testing::csrfMetaPage;
using testing::SiteClient;
using testing::StockDiscussion;
using testing::stockPosts;

// Both ends count, so ids(9021, 9040) gives twenty strings; a from above to gives an empty list.
std::vector<std::string> ids(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

// Joins floor and text as "floor:text", so one comparison checks numbering, order and content
// together, and a mismatch prints as a readable list.
std::vector<std::string> floorTexts(const std::vector<Post>& posts) {
  std::vector<std::string> out;
  for (const Post& p : posts) out.push_back(std::to_string(p.Floor) + ":" + p.Content);
  return out;
}

// The counterpart of floorTexts for posts whose text is just their floor. Skipped floors leave a
// gap and the others keep their numbers: wantFloors(1, 4, {2}) names 1, 3 and 4. The closing
// newline is the one that text read from a paragraph ends with.
std::vector<std::string> wantFloors(int from, int to, const std::vector<int>& skip = {}) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i)
    if (std::ranges::find(skip, i) == skip.end()) out.push_back(std::to_string(i) + ":第 " + std::to_string(i) + " 楼\n");
  return out;
}

// The JSON:API media type, used for the site's good answers and expected on the client's own POST.
// The type matters: a 200 answer sent as text/html is refused whatever its body.
constexpr const char* kAPI = "application/vnd.api+json";

TEST(JSONAPIClient, ListPagesAskForOffsets) {
  // A page is twenty discussions and pages count from one, so the offset is (page - 1) * 20: page
  // 1 asks for 0 and page 3 for 40.
  for (auto [page, query] : {std::pair{1, "page[offset]=0"}, std::pair{3, "page[offset]=40"}}) {
    SiteClient s("", "", true);
    s.site.reply("GET", "/api/discussions", 200, kAPI,
                 R"({"data":[{"type":"discussions","id":"1","attributes":{"title":"a"}},{"type":"posts","id":"2"}]})");
    auto t = s.c->Topics(s.ctx, page);
    ASSERT_TRUE(t) << t.error().message;
    // The posts resource in "data" is passed over without failing the list, which leaves one topic
    // of two resources.
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].Title, "a");
    EXPECT_EQ(s.site.last().path, "/api/discussions");
    EXPECT_EQ(s.site.last().query, query);
    EXPECT_FALSE(s.site.last().has("Referer"));
  }
}

// An answer is judged by status first, then by content type: the 503 is also text/html, yet it
// reports its status and body, while the 200 reports the type. Topics and Topic must give the same
// words.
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
    // The pattern takes in both the list and the single discussion, so one handler answers both
    // calls. It holds k by reference, which is sound because the cases outlive s.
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
  // Status and type are right here, but the id is a number where a string is required, and that
  // one resource fails the whole list.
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
  // The client turns the bare path into a full link on the default site origin, not on the
  // loopback address it fetched from. parseDiscussionDoc by itself leaves such text as sent.
  EXPECT_EQ(page->posts[0].Content, std::string("见 ") + kDefaultSiteOrigin + "/topic/5");
  EXPECT_EQ(page->posts[1].Floor, 2);                   // numbered by position
  EXPECT_EQ(page->posts[1].URL, "/topic/7?floor=0");    // the link built from the document stays
}

// A stock server's discussion: every post named, the first twenty sent along, each only as its
// rendered HTML. The topic comes with one more batch fetched by id, in the relationship's order;
// the rest is left to fetch, and fetched the same way.
TEST(JSONAPIClient, StockDiscussionComesWithItsFirstBatch) {
  SiteClient s("", "", true);
  StockDiscussion d;
  // Ids run from 9001, so floor n has id 9000 + n. With twenty posts sent along, the one batch
  // asks for 9021 to 9040, which makes forty floors, and 9041 to 9045 stay in more.
  d.posts = stockPosts(45);
  testing::serveStock(s.site, d);
  auto page = s.c->Topic(s.ctx, "7");
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(floorTexts(page->posts), wantFloors(1, 40));
  // Index 30 is floor 31, a post from the fetched batch: it needs its author and link just as the
  // posts sent along do.
  EXPECT_EQ(page->posts[30].Author, "楼主");
  EXPECT_EQ(page->posts[30].URL, "/topic/7?floor=31");
  EXPECT_EQ(page->failedFloors, 0);
  const auto asked = s.site.find("GET", "/api/posts");
  ASSERT_TRUE(asked);
  EXPECT_EQ(askedIDs(*asked), ids(9021, 9040));
  EXPECT_EQ(asked->query, "filter[id]=9021,9022,9023,9024,9025,9026,9027,9028,9029,9030,9031,9032,9033,9034,9035,"
                          "9036,9037,9038,9039,9040");
  EXPECT_FALSE(asked->has("Referer"));
  ASSERT_EQ(page->more.size(), 5u);
  EXPECT_EQ(page->more.front(), (PostRef{"9041", 41}));

  // MorePosts only returns the posts; putting them into the page is the caller's step, done by
  // mergeFloors below.
  auto rest = s.c->MorePosts(s.ctx, "7", page->more);
  ASSERT_TRUE(rest) << rest.error().message;
  EXPECT_EQ(rest->missing, 0);
  EXPECT_EQ(askedIDs(s.site.last()), ids(9041, 9045));
  mergeFloors(page->posts, std::move(rest->posts));
  EXPECT_EQ(floorTexts(page->posts), wantFloors(1, 45));
}

// What the first batch brings: the table of server answers.
TEST(JSONAPIClient, FirstBatchOutcomes) {
  // How the counts arise with 45 posts: two withheld ids out of the batch 21 to 40 leave 38 floors
  // and 2 failed. A batch answered with 500 counts all its twenty as failed, yet the topic still
  // opens with the first twenty. With nothing included, the batch is spent on floors 1 to 20
  // themselves.
  struct Case {
    const char* name;
    std::size_t included;
    bool htmlOnly;
    std::set<std::string> withheld;
    int postsStatus;
    std::vector<std::string> want;
    std::int64_t failed;
    std::size_t requests;  // of the posts endpoint
  } cases[] = {
      {"the site's own shape: all included, with their source", 45, false, {}, 200, wantFloors(1, 45), 0, 0},
      {"ids the answer leaves out", 20, true, {"9025", "9033"}, 200, wantFloors(1, 40, {25, 33}), 2, 1},
      {"a batch that fails", 20, true, {}, 500, wantFloors(1, 20), 20, 1},
      {"nothing included", 0, true, {}, 200, wantFloors(1, 20), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteClient s("", "", true);
    StockDiscussion d;
    d.posts = stockPosts(45, 9001, c.htmlOnly);
    // A source text is taken as sent, so it carries its own newline to match wantFloors, as the
    // rendered HTML does in the other cases.
    if (!c.htmlOnly)
      for (auto& p : d.posts) p.content = "第 " + std::to_string(p.number) + " 楼\n";
    d.included = c.included;
    d.withheld = c.withheld;
    d.postsStatus = c.postsStatus;
    testing::serveStock(s.site, d);
    auto page = s.c->Topic(s.ctx, "7");
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(floorTexts(page->posts), c.want);
    EXPECT_EQ(page->failedFloors, c.failed);
    // Opening a topic costs at most one batch request, however many posts remain, and none when
    // all came along.
    EXPECT_EQ(s.site.count("GET", "/api/posts"), c.requests);
  }
}

// A post without a number takes its place in the relationship; a batch's answer in another
// order is put back in the order asked for; a post sent twice counts once.
TEST(JSONAPIClient, MorePostsInTheOrderAskedFor) {
  SiteClient s("", "", true);
  // Three ids are asked for and the answer brings 32, 31 and 32 again. Post 31 has no number and
  // takes floor 31 from its PostRef; the first copy of 32 wins, so its text is "b" and not
  // "again"; 33 never comes and makes missing 1.
  s.site.reply("GET", "/api/posts", 200, kAPI, R"({"data":[
      {"type":"posts","id":"32","attributes":{"contentHtml":"<p>b /topic/5</p>","number":32}},
      {"type":"posts","id":"31","attributes":{"content":"a"}},
      {"type":"posts","id":"32","attributes":{"content":"again","number":32}}]})");
  auto got = s.c->MorePosts(s.ctx, "7", {{"31", 31}, {"32", 32}, {"33", 33}});
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->posts.size(), 2u);
  EXPECT_EQ(got->posts[0].ID, "31");
  EXPECT_EQ(got->posts[0].Floor, 31);
  EXPECT_EQ(got->posts[0].URL, "/topic/7?floor=31");
  EXPECT_EQ(got->posts[0].TopicID, "7");
  EXPECT_EQ(got->posts[1].Content, std::string("b ") + kDefaultSiteOrigin + "/topic/5\n");
  EXPECT_EQ(got->missing, 1);
  EXPECT_EQ(askedIDs(s.site.last()), (std::vector<std::string>{"31", "32", "33"}));

  // An answer that is not JSON fails the whole call; it is not reported as a batch with every post
  // missing.
  s.site.reply("GET", "/api/posts", 200, "text/html", "<html>Just a moment...</html>");
  auto blocked = s.c->MorePosts(s.ctx, "7", {{"31", 31}});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "JSON:API 返回非 JSON（Content-Type: text/html），可能是 Cloudflare 拦截");

  // The demo client has nothing to fetch: it succeeds with no posts and counts the one asked for
  // as missing.
  auto none = client::NewDemo(client::DefaultConfig())->MorePosts(Context::background(), "7", {{"31", 31}});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->posts.empty());
  EXPECT_EQ(none->missing, 1);
}

TEST(JSONAPIClient, MergeFloorsByNumber) {
  std::vector<Post> posts(3);
  posts[0].Floor = 1;
  posts[1].Floor = 4;
  posts[2].Floor = 9;
  std::vector<Post> batch(3);
  batch[0].Floor = 2;
  batch[0].ID = "a";
  batch[1].Floor = 4;
  batch[1].ID = "b";
  batch[2].Floor = 12;
  std::int64_t failed = 1;
  // On success the failed count grows by the batch's own missing figure, 1 + 2 = 3, and not by the
  // 3 asked for. Both lists are already in floor order here.
  takeBatch(posts, failed, 3, PostBatch{batch, 2});
  std::vector<std::int64_t> floors;
  for (const Post& p : posts) floors.push_back(p.Floor);
  EXPECT_EQ(floors, (std::vector<std::int64_t>{1, 2, 4, 4, 9, 12}));
  EXPECT_EQ(posts[3].ID, "b");  // after the floor of the same number
  EXPECT_EQ(failed, 3);
  // On an error the whole number asked for is added, 3 + 20 = 23, and the posts stay as they were.
  takeBatch(posts, failed, 20, fail("HTTP 500: x"));
  EXPECT_EQ(failed, 23);
  EXPECT_EQ(posts.size(), 6u);
}

TEST(JSONAPIClient, ReplyLearnsATokenThenPostsTheDocument) {
  // With no cookie the client knows no token, so it must read the home page first and take the
  // token from its meta tag; the POST then carries it in X-CSRF-Token.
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
  // An empty object with 201 is enough for success; the reply does not depend on the created post
  // coming back.
  known.site.reply("POST", "/api/posts", 201, kAPI, "{}");
  ASSERT_TRUE(known.c->Reply(known.ctx, "42", "x"));
  ASSERT_EQ(known.site.requests().size(), 1u);
  EXPECT_EQ(known.site.last().header("X-CSRF-Token"), "C");
}

TEST(JSONAPIClient, ReplyAnswers) {
  // A 200 can still be a refusal: the first entry of "errors" decides, its detail before its code,
  // so "太长" wins over "c" and the second entry is ignored. An empty list is success. Outside the
  // 2xx range the status and raw body are reported, even when the body holds a detail.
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
    // The streamed r.error() is evaluated only if the expectation fails, so it is not reached on a
    // success.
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
