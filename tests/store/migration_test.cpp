// A store file made by an earlier version is brought to the current one on its first open,
// with nothing lost; every earlier version is opened from a file made with its own tables.
#include <gtest/gtest.h>

#include "old_schemas.h"
#include "store/schema.h"
#include "store/sqlite.h"
#include "store_fixture.h"

namespace quorvan::store {
namespace {

Topic oldTopic() {
  Topic t;
  t.ID = "7001";
  t.Title = "旧版本里的帖子：Vim 配置";
  t.Author = "oldtimer";
  t.AuthorID = "501";
  t.Category = "技术";
  t.Replies = 2;
  t.Views = 88;
  t.URL = "/topic/7001";
  t.UpdatedAt = at(1'689'990'000, 0, 28800);
  return t;
}

std::vector<Post> oldPosts() {
  auto post = [](std::string id, std::string author, std::string uid, std::int64_t floor, std::string content,
                 std::string url, Time created) {
    return Post{std::move(id), "7001", std::move(author), std::move(uid), floor, std::move(content), std::move(url),
                created};
  };
  return {post("p1", "oldtimer", "501", 1, "请教一下 .vimrc 里怎么设置缩进", "/topic/7001?floor=1",
               at(1'689'990'000, 0, 28800)),
          post("p2", "路人甲", "502", 2, "用 set shiftwidth=4 就行", "/topic/7001?floor=2#reply",
               at(1'689'990'060, 0, 28800)),
          post("p3", "oldtimer", "501", 3, "谢谢，解决了", "/topic/7001?floor=3", Time{})};
}

std::int64_t versionOf(const std::string& path) {
  auto db = Connection::open(path, SQLITE_OPEN_READONLY);
  return db ? db->queryInteger("PRAGMA user_version").value_or(-1) : -1;
}

// Everything the old file held, read through the store.
void expectOldRecords(Store& s) {
  auto t = s.topic("7001");
  ASSERT_TRUE(t && *t);
  EXPECT_EQ((*t)->head, oldTopic());
  EXPECT_EQ((*t)->posts, oldPosts());
  EXPECT_EQ((*t)->loadedAt.sec, 1'690'000'000);
  EXPECT_EQ(s.readState("7001").value(), (ReadState{Time::fromUnix(1'690'000'500), 3, 2}));
  EXPECT_FALSE(s.topic("7002").value());
  EXPECT_EQ(s.readState("7002").value(), (ReadState{Time::fromUnix(1'690'000'100), 12, 5}));

  auto list = s.topicList(TopicListKey{"latest", "", 1});
  ASSERT_TRUE(list && *list);
  ASSERT_EQ((*list)->topics.size(), 2u);
  EXPECT_EQ((*list)->topics[0], oldTopic());
  EXPECT_EQ((*list)->topics[1].Title, "另一个帖子");
  EXPECT_TRUE((*list)->topics[1].Pinned);
  auto messages = s.messages();
  ASSERT_TRUE(messages && *messages);
  ASSERT_EQ((*messages)->messages.size(), 1u);
  EXPECT_EQ((*messages)->messages[0].Quote, "晚上见");
  auto activity = s.activity("replies");
  ASSERT_TRUE(activity && *activity);
  ASSERT_EQ((*activity)->items.size(), 1u);
  EXPECT_EQ((*activity)->items[0].Floor, 2);
  auto draft = s.draft(DraftKind::reply, "7001");
  ASSERT_TRUE(draft && *draft);
  EXPECT_EQ((*draft)->body, "还没写完的回复");
}

TEST(StoreMigration, EachEarlierVersionIsBroughtUpWithNothingLost) {
  for (int version = 1; version < kSchemaVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    StoreFixture f;
    ASSERT_EQ(quorvan::testing::makeOldStore(f.path, version), "");
    ASSERT_EQ(versionOf(f.path), version);
    // A read-only open (demo mode) does not change an old file: it reads nothing from it.
    EXPECT_FALSE(f.open(StoreMode::readOnly).isOpen());
    ASSERT_EQ(versionOf(f.path), version);
    {
      Store s = f.open();
      ASSERT_TRUE(s.isOpen());
      EXPECT_FALSE(s.notice());
      expectOldRecords(s);
    }
    EXPECT_EQ(versionOf(f.path), kSchemaVersion);
    Store s = f.open();  // a second open finds the current version
    expectOldRecords(s);
    if (version >= 2) {
      auto p = s.picture("https://img.example.org/old.png");
      ASSERT_TRUE(p && *p);
      EXPECT_EQ((*p)->bytes, std::string("\x89PNG\x00\xFF", 6));
    }
    // The migrated file takes new writes of every kind.
    ASSERT_TRUE(s.savePicture("7001", "https://img.example.org/new.png", "GIF89a"));
    EXPECT_EQ(s.picture("https://img.example.org/new.png").value()->bytes, "GIF89a");
    ASSERT_TRUE(s.saveTopic(oldTopic(), samplePosts("7001", 5)));
    EXPECT_EQ(s.topic("7001").value()->posts.size(), 5u);
  }
}

}  // namespace
}  // namespace quorvan::store
