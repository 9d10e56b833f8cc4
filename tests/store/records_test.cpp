// Every kind of record the store keeps comes back as it went in, from a fresh open of the file.
#include <gtest/gtest.h>

#include "store/store.h"
#include "store_fixture.h"

namespace quorvan::store {
namespace {

std::vector<Message> sampleMessages() {
  Message a;
  a.ID = "m1";
  a.From = "bob";
  a.FromUID = "77";
  a.Content = "晚上见？\n带上电脑";
  a.Quote = a.Content;  // the usual case: the quote repeats the message
  a.Unread = true;
  a.CreatedLabel = "3 小时前";
  a.CreatedAt = at(1'699'990'000, 0, -5 * 3600);
  Message b;
  b.ID = "m2";
  b.From = "carol";
  b.Content = "收到";
  b.Quote = "";  // differs from the content: kept as it is
  Message c = b;
  c.ID = "m3";
  c.Quote = "引用的一段";
  return {a, b, c};
}

std::vector<ActivityItem> sampleActivity() {
  ActivityItem a;
  a.ID = "a1";
  a.Kind = "回帖";
  a.Title = "Re: 终端工具";
  a.Text = "同意楼上";
  a.URL = "/topic/101?floor=2";
  a.TopicID = "101";
  a.Floor = 2;
  a.Read = true;
  a.CreatedAt = at(1'699'000'000, 999'999'999, 0);
  ActivityItem b;  // all zero
  return {a, b};
}

TEST(StoreRecords, EveryKindRoundTripsThroughTheFile) {
  StoreFixture f;
  const std::vector<Topic> list = {sampleTopic("101"), sampleTopic("98"), Topic{}};
  const Topic head = sampleTopic("4242");
  const std::vector<Post> posts = samplePosts("4242", 5);
  const TopicListKey forum{"forum", "12", 3};
  {
    Store s = f.open();
    ASSERT_TRUE(s.saveTopicList(forum, "开发", list));
    ASSERT_TRUE(s.saveTopic(head, posts));
    ASSERT_TRUE(s.saveMessages(sampleMessages()));
    ASSERT_TRUE(s.saveActivity("replies", sampleActivity()));
  }
  f.clock.advance(3600);
  Store s = f.open();

  auto l = s.topicList(forum);
  ASSERT_TRUE(l && *l);
  EXPECT_EQ((*l)->topics, list);
  EXPECT_EQ((*l)->forumName, "开发");
  EXPECT_EQ((*l)->loadedAt.sec, 1'700'000'000);

  auto t = s.topic("4242");
  ASSERT_TRUE(t && *t);
  EXPECT_EQ((*t)->head, head);
  EXPECT_EQ((*t)->posts, posts);
  EXPECT_EQ((*t)->loadedAt.sec, 1'700'000'000);

  auto m = s.messages();
  ASSERT_TRUE(m && *m);
  EXPECT_EQ((*m)->messages, sampleMessages());

  auto a = s.activity("replies");
  ASSERT_TRUE(a && *a);
  EXPECT_EQ((*a)->items, sampleActivity());
}

TEST(StoreRecords, ListsAreKeptPerKindForumAndPageAndReplacedWhole) {
  StoreFixture f;
  Store s = f.open();
  const TopicListKey latest1{"latest", "", 1}, latest2{"latest", "", 2}, forumA{"forum", "3", 1}, forumB{"forum", "4", 1};
  ASSERT_TRUE(s.saveTopicList(latest1, "", {sampleTopic("1"), sampleTopic("2"), sampleTopic("3")}));
  ASSERT_TRUE(s.saveTopicList(latest2, "", {sampleTopic("4")}));
  ASSERT_TRUE(s.saveTopicList(forumA, "A", {sampleTopic("5")}));
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopicList(latest1, "", {sampleTopic("9")}));  // a shorter list replaces the longer

  auto topicIDs = [&](const TopicListKey& k) {
    std::vector<std::string> ids;
    if (auto r = s.topicList(k); r && *r)
      for (const auto& t : (*r)->topics) ids.push_back(t.ID);
    return ids;
  };
  EXPECT_EQ(topicIDs(latest1), std::vector<std::string>{"9"});
  EXPECT_EQ(s.topicList(latest1).value()->loadedAt.sec, 1'700'000'060);
  EXPECT_EQ(topicIDs(latest2), std::vector<std::string>{"4"});
  EXPECT_EQ(topicIDs(forumA), std::vector<std::string>{"5"});
  auto none = s.topicList(forumB);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // An empty load is kept as an empty list, which is not the same as none.
  ASSERT_TRUE(s.saveActivity("topics", {}));
  auto empty = s.activity("topics");
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->items.empty());
  EXPECT_FALSE(s.activity("favorites").value());
  EXPECT_FALSE(s.messages().value());
}

TEST(StoreRecords, ATopicSavedAgainReplacesItsFloors) {
  StoreFixture f;
  Store s = f.open();
  ASSERT_TRUE(s.saveTopic(sampleTopic("7"), samplePosts("7", 30)));
  ASSERT_TRUE(s.saveTopic(sampleTopic("8"), samplePosts("8", 2)));
  Topic renamed = sampleTopic("7");
  renamed.Title = "改过的标题";
  const auto saved = s.saveTopic(renamed, samplePosts("7", 3));
  ASSERT_TRUE(saved) << saved.error().message;
  auto t = s.topic("7");
  ASSERT_TRUE(t && *t);
  EXPECT_EQ((*t)->head.Title, "改过的标题");
  EXPECT_EQ((*t)->posts, samplePosts("7", 3));
  EXPECT_EQ(s.topic("8").value()->posts.size(), 2u);

  // Loaded again with floors changed in place (text, a link of its own given and taken away,
  // a time lost) and floors added: every change is kept.
  std::vector<Post> changed = samplePosts("7", 6);
  changed[0].Content = "改过的内容";
  changed[1].URL = "/topic/7?floor=2";  // the usual link now
  changed[2].URL = "https://elsewhere.example/3";
  changed[3].CreatedAt = Time{};
  changed[4].TopicID = "";
  ASSERT_TRUE(s.saveTopic(renamed, changed));
  EXPECT_EQ(s.topic("7").value()->posts, changed);
  EXPECT_FALSE(s.topic("9").value());
  // A head without an id is not kept (it could never be opened).
  ASSERT_TRUE(s.saveTopic(Topic{}, samplePosts("", 1)));
  EXPECT_FALSE(s.topic("").value());
}

}  // namespace
}  // namespace quorvan::store
