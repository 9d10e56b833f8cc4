// A demo client answers every operation from its built-in data, whatever the mode and the
// arguments, and never sends a request or touches cookies and tokens.
#include <gtest/gtest.h>

#include <ctime>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::client {
namespace {

// Gives each test its own fake site and a demo client that points at it. The test bodies only look
// at what the client returns; that nothing was sent or stored is checked once, in TearDown, so a
// new TEST_F gets that check without asking for it.
class DemoClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Config cfg;
    // The address is that of a running fake site, so a request sent by mistake would be recorded
    // there and fail TearDown.
    cfg.BaseURL = site.url();
    cfg.APIMode = true;  // demo comes first, even before API mode
    // A session cookie is configured on purpose: with it, the empty csrf and the zero store count
    // in TearDown show that demo mode leaves a real session alone.
    cfg.Cookie = "bbs_auth=1374.x";
    c = NewDemo(cfg);
    c->SetCookieStore([this](const std::string&) -> Status {
      ++stores;
      return {};
    });
  }
  // Runs after the test body even when an ASSERT ended it early.
  void TearDown() override {
    EXPECT_TRUE(site.requests().empty());
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(c->csrf, "");
  }

  // Age of t in whole seconds, positive for a past time. The clock is read again here, after the
  // client built its answer, so callers compare with a tolerance of 2.
  static std::int64_t secondsAgo(const Time& t) { return static_cast<std::int64_t>(std::time(nullptr)) - t.sec; }

  // Declared before c, so it is destroyed after it: the client never outlives the site it points
  // at.
  testing::FakeSite site;
  std::unique_ptr<Client> c;
  int stores = 0;
  Context ctx = Context::background();
};

TEST_F(DemoClient, EveryListGivesTheThreeTopicsOnEveryPage) {
  using Op = std::function<Result<std::vector<core::Topic>>()>;
  // Pages 1, 2, 3 and 5, a forum id and a blank one all have to give the same list, which shows
  // that the arguments do not filter it. The lambdas capture by reference and run only within this
  // test.
  std::vector<std::pair<const char*, Op>> ops = {
      {"Topics", [&] { return c->Topics(ctx, 1); }},
      {"FeaturedTopics p5", [&] { return c->FeaturedTopics(ctx, 5); }},
      {"Footprints", [&] { return c->Footprints(ctx, 2); }},
      {"ForumTopics", [&] { return c->ForumTopics(ctx, "4", 3); }},
      {"ForumTopics blank", [&] { return c->ForumTopics(ctx, "  ", 1); }},
  };
  for (auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    auto r = op();
    ASSERT_TRUE(r.has_value());
    // Has to be an ASSERT: the indexes 0 to 2 below would run past the end of a shorter list.
    ASSERT_EQ(r->size(), 3u);
    const auto& t = *r;
    EXPECT_EQ(t[0].ID, "101");
    EXPECT_EQ(t[0].Title, "Quorvan 客户端开发讨论");
    EXPECT_EQ(t[0].Author, "alice");
    EXPECT_EQ(t[0].Category, "开发");
    EXPECT_EQ(t[0].Replies, 12);
    EXPECT_EQ(t[0].Views, 342);
    EXPECT_EQ(t[1].ID, "98");
    EXPECT_EQ(t[1].Title, "分享一个好用的命令行工具");
    EXPECT_EQ(t[1].Author, "bob");
    EXPECT_EQ(t[1].Category, "分享");
    EXPECT_EQ(t[1].Replies, 7);
    EXPECT_EQ(t[1].Views, 189);
    EXPECT_EQ(t[2].ID, "95");
    EXPECT_EQ(t[2].Title, "站点使用反馈与建议");
    EXPECT_EQ(t[2].Author, "carol");
    EXPECT_EQ(t[2].Category, "公告");
    EXPECT_EQ(t[2].Replies, 21);
    EXPECT_EQ(t[2].Views, 517);
    for (const auto& topic : t) {
      // The list entries leave these fields unset, unlike the single topic, which does have an
      // AuthorID and a URL.
      EXPECT_FALSE(topic.Pinned);
      EXPECT_EQ(topic.AuthorID, "");
      EXPECT_EQ(topic.URL, "");
      EXPECT_TRUE(topic.UpdatedAt.isZero());
    }
  }
}

TEST_F(DemoClient, TopicForAnyIdWithRelativeFloorLinksAndAges) {
  // "abc" is in no list, yet it gives a full topic: the id is copied into ID, URL and the TopicID
  // of both posts, while title and author stay those of topic 101.
  auto r = c->Topic(ctx, "abc");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->topic.ID, "abc");
  EXPECT_EQ(r->topic.Title, "Quorvan 客户端开发讨论");
  EXPECT_EQ(r->topic.Author, "alice");
  EXPECT_EQ(r->topic.AuthorID, "1001");
  // Counts the two posts below, not the 12 replies that the list shows under the same title.
  EXPECT_EQ(r->topic.Replies, 2);
  EXPECT_EQ(r->topic.URL, "/topic/abc");
  EXPECT_EQ(r->topic.Category, "");
  EXPECT_EQ(r->topic.Views, 0);
  EXPECT_TRUE(r->topic.UpdatedAt.isZero());
  ASSERT_EQ(r->posts.size(), 2u);
  const Post& a = r->posts[0];
  const Post& b = r->posts[1];
  EXPECT_EQ(a.ID, "1");
  EXPECT_EQ(a.Author, "alice");
  EXPECT_EQ(a.AuthorID, "1001");
  EXPECT_EQ(a.Floor, 1);
  EXPECT_EQ(a.Content, "欢迎使用 quorvan TUI 客户端。");
  EXPECT_EQ(a.URL, "/topic/abc?floor=1");
  EXPECT_EQ(a.TopicID, "abc");
  // Times are relative to the call: two hours back for the first post, one hour (3600) for the
  // second.
  EXPECT_NEAR(secondsAgo(a.CreatedAt), 7200, 2);
  EXPECT_EQ(b.ID, "2");
  EXPECT_EQ(b.Author, "you");
  EXPECT_EQ(b.AuthorID, "1374");
  EXPECT_EQ(b.Floor, 2);
  EXPECT_EQ(b.Content, "支持 Cookie 会话和 Cloudflare 保护站点。");
  EXPECT_EQ(b.URL, "/topic/abc?floor=2");
  EXPECT_EQ(b.TopicID, "abc");
  EXPECT_NEAR(secondsAgo(b.CreatedAt), 3600, 2);
  // An id with characters that a path would escape is used as given, not escaped.
  EXPECT_EQ(c->Topic(ctx, "a b")->topic.URL, "/topic/a b");
}

TEST_F(DemoClient, PostsAndStatusTexts) {
  // Empty ids and texts are accepted, so demo mode does no checking of its arguments.
  EXPECT_TRUE(c->Reply(ctx, "", "").has_value());
  auto id = c->NewTopic(ctx, "", "", "");
  ASSERT_TRUE(id.has_value());
  // Success with an empty id: a caller cannot open the new topic by it.
  EXPECT_EQ(*id, "");
  // value_or("x") turns an error into a plain mismatch, where reading the value of a failed result
  // would be invalid.
  EXPECT_EQ(c->Checkin(ctx).value_or("x"), "签到成功（演示模式）");
  EXPECT_EQ(c->SendMessage(ctx, "", "", "").value_or("x"), "私信已发送（演示模式）");
  EXPECT_EQ(c->SendMessage(ctx, "12a", "q", " ").value_or("x"), "私信已发送（演示模式）");
}

TEST_F(DemoClient, Forums) {
  auto r = c->Forums(ctx);
  ASSERT_TRUE(r.has_value());
  // The comparison covers order as well as fields: "2" comes last, and only "6" has its flag set.
  std::vector<Forum> want = {{"1", "错误地方", false}, {"3", "资源分享", false}, {"4", "技术交流", false},
                             {"5", "求助问答", false}, {"6", "社区治理", true},  {"8", "我要推广", false},
                             {"2", "福利放送", false}};
  EXPECT_EQ(*r, want);
}

TEST_F(DemoClient, MessagesAndNotificationsWithAgesAtTheCall) {
  auto m = c->Messages(ctx);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ((*m)[0].ID, "m1");
  EXPECT_EQ((*m)[0].From, "alice");
  EXPECT_EQ((*m)[0].FromUID, "1001");
  EXPECT_EQ((*m)[0].Content, "感谢你的回复");
  EXPECT_TRUE((*m)[0].Unread);
  // Half an hour; the second message is three hours old, so the newest comes first.
  EXPECT_NEAR(secondsAgo((*m)[0].CreatedAt), 1800, 2);
  EXPECT_EQ((*m)[1].ID, "m2");
  EXPECT_EQ((*m)[1].From, "bob");
  EXPECT_EQ((*m)[1].FromUID, "1002");
  EXPECT_EQ((*m)[1].Content, "可以交流一下接口吗？");
  EXPECT_FALSE((*m)[1].Unread);
  EXPECT_NEAR(secondsAgo((*m)[1].CreatedAt), 3 * 3600, 2);
  for (const auto& msg : *m) {
    EXPECT_EQ(msg.Quote, "");
    EXPECT_EQ(msg.CreatedLabel, "");
  }

  auto n = c->Notifications(ctx);
  ASSERT_TRUE(n.has_value());
  ASSERT_EQ(n->size(), 2u);
  EXPECT_EQ((*n)[0].ID, "n1");
  EXPECT_EQ((*n)[0].Kind, "回复");
  EXPECT_EQ((*n)[0].Text, "alice 回复了你的主题");
  // The links lead to 101 and 98, ids that the topic lists also hold.
  EXPECT_EQ((*n)[0].URL, "/topic/101");
  EXPECT_FALSE((*n)[0].Read);
  EXPECT_NEAR(secondsAgo((*n)[0].CreatedAt), 600, 2);
  EXPECT_EQ((*n)[1].ID, "n2");
  EXPECT_EQ((*n)[1].Kind, "提及");
  EXPECT_EQ((*n)[1].Text, "bob 在主题中提到了你");
  EXPECT_EQ((*n)[1].URL, "/topic/98");
  EXPECT_FALSE((*n)[1].Read);
  EXPECT_NEAR(secondsAgo((*n)[1].CreatedAt), 7200, 2);
}

TEST_F(DemoClient, ActivityOneItemPerTabKey) {
  struct Case {
    std::string tab, kind, title, text, url, topicID;
    std::int64_t floor;
  };
  // Keys are compared exactly: "Topics" with a capital is not "topics", and like the unknown
  // "likes" it gets the same item as "notifications". Only the "replies" item has a text and a
  // floor.
  std::vector<Case> cases = {
      {"topics", "主题", "Quorvan 客户端开发讨论", "", "/topic/101", "101", 0},
      {"replies", "回帖", "Re: Quorvan 客户端开发讨论", "支持 Cookie 会话和 Cloudflare 保护站点。", "/topic/101?floor=2",
       "101", 2},
      {"favorites", "收藏", "分享一个好用的命令行工具", "", "/topic/98", "98", 0},
      {"notifications", "通知", "alice 回复了你的主题", "", "/topic/101", "101", 0},
      {"Topics", "通知", "alice 回复了你的主题", "", "/topic/101", "101", 0},
      {"likes", "通知", "alice 回复了你的主题", "", "/topic/101", "101", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tab);
    auto r = c->UserActivity(ctx, k.tab);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 1u);
    const ActivityItem& a = (*r)[0];
    EXPECT_EQ(a.ID, "");
    EXPECT_EQ(a.Kind, k.kind);
    EXPECT_EQ(a.Title, k.title);
    EXPECT_EQ(a.Text, k.text);
    EXPECT_EQ(a.URL, k.url);
    EXPECT_EQ(a.TopicID, k.topicID);
    EXPECT_EQ(a.Floor, k.floor);
    EXPECT_FALSE(a.Read);
    EXPECT_TRUE(a.CreatedAt.isZero());
  }
}

TEST_F(DemoClient, EachCallReturnsFreshArrays) {
  auto first = c->Topics(ctx, 1);
  ASSERT_TRUE(first.has_value());
  (*first)[0].Title = "changed";
  // Both the shortened list and the changed title must stay with the caller; shared storage would
  // show two topics, or "changed", in the second call.
  first->pop_back();
  auto second = c->Topics(ctx, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->size(), 3u);
  EXPECT_EQ((*second)[0].Title, "Quorvan 客户端开发讨论");
}

// Needs no fixture, as nothing is sent. New drops every trailing slash, here three, and leaves an
// empty address empty instead of putting in a default.
TEST(ClientConstruction, BaseURLAndModes) {
  Config cfg;
  cfg.BaseURL = "https://bbs.example.org///";
  EXPECT_EQ(New(cfg)->BaseURL(), "https://bbs.example.org");
  EXPECT_FALSE(New(cfg)->isDemo());
  EXPECT_TRUE(NewDemo(cfg)->isDemo());
  cfg.BaseURL = "";
  EXPECT_EQ(New(cfg)->BaseURL(), "");
}

TEST_F(DemoClient, SearchFindsTheTopicsThatHoldTheWords) {
  // "QUORVAN" finds the title of 101 whatever the case, and " bob " is trimmed and matches the
  // author of 98. Results fit on page 1, so page 2 is empty, and blank words find nothing rather
  // than everything.
  const struct Case {
    std::string words;
    std::int64_t page;
    std::vector<std::string> ids;
  } cases[] = {
      {"客户端", 1, {"101"}}, {"QUORVAN", 1, {"101"}}, {" bob ", 1, {"98"}},
      {"客户端", 2, {}},      {"没有的词", 1, {}},     {"  ", 1, {}},
  };
  for (const Case& k : cases) {
    auto got = c->Search(ctx, k.words, k.page);
    ASSERT_TRUE(got) << k.words;
    std::vector<std::string> ids;
    for (const core::Topic& t : *got) ids.push_back(t.ID);
    EXPECT_EQ(ids, k.ids) << k.words << " page " << k.page;
  }
}

}  // namespace
}  // namespace quorvan::client
