// The local search over the stored topics: the index as the writes and the eviction leave it,
// words long enough for it and shorter ones, and a file migrated from the version before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "old_schemas.h"
#include "store/search_words.h"
#include "store/sqlite.h"
#include "store_fixture.h"

namespace quorvan::store {
namespace {

Topic topicOf(const std::string& id, const std::string& title, const std::string& author) {
  Topic t = sampleTopic(id);
  t.Title = title;
  t.Author = author;
  return t;
}

std::vector<Post> postsOf(const std::string& id, const std::vector<std::pair<std::string, std::string>>& floors) {
  std::vector<Post> posts;
  std::int64_t floor = 0;
  for (const auto& [author, text] : floors) {
    Post p;
    p.ID = id + "-" + std::to_string(++floor);
    p.TopicID = id;
    p.Author = author;
    p.Floor = floor;
    p.Content = text;
    p.URL = "/topic/" + id + "?floor=" + std::to_string(floor);
    posts.push_back(std::move(p));
  }
  return posts;
}

// "id@floor" for each hit, in the order given.
std::string hitsOf(Store& s, std::string_view query) {
  auto hits = s.search(query);
  if (!hits) return "error: " + hits.error().message;
  std::string out;
  for (const SearchHit& h : *hits) {
    if (!out.empty()) out += " ";
    out += h.head.ID + "@" + std::to_string(h.floor);
  }
  return out;
}

// Indexes every floor that waits for it; false when a step fails or never ends.
bool indexAll(Store& s) {
  for (int step = 0; step < 10'000; ++step) {
    auto more = s.indexPending();
    if (!more) return false;
    if (!*more) return true;
  }
  return false;
}

// SQLite's own check of the floors' index: an entry taken out that was never put in (or put in
// twice) makes it fail.
std::string indexCheck(const StoreFixture& f) {
  auto db = Connection::open(f.path, SQLITE_OPEN_READWRITE);
  if (!db) return db.error().message;
  auto st = db->exec("INSERT INTO post_words(post_words) VALUES('integrity-check');"
                     "INSERT INTO topic_words(topic_words) VALUES('integrity-check')");
  return st ? "" : st.error().message;
}

// Three topics read one after the other (301 first, 303 last).
void fill(const StoreFixture& f, Store& s) {
  ASSERT_TRUE(s.saveTopic(topicOf("301", "输入法的配置问题", "alice"),
                          postsOf("301", {{"alice", "Fcitx5 的候选框太小了"}, {"bob", "改 classicui 的字体大小"}})));
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopic(topicOf("302", "Vim 与 Emacs", "carol"),
                          postsOf("302", {{"carol", "编辑器之争"}, {"dave", "我用 VS Code"}, {"小明", "100%_满意"}})));
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopic(topicOf("303", "周末去爬山", "erin"),
                          postsOf("303", {{"erin", "有人一起去吗"}, {"alice", "输入法换成了 rime"}})));
}

TEST(StoreSearch, FindsTitlesAuthorsAndFloors) {
  StoreFixture f;
  Store s = f.open();
  fill(f, s);
  struct Case {
    const char* query;
    const char* hits;
  } cases[] = {
      {"输入法", "303@2 301@0"},         // a title (floor 0) and a floor; read last first
      {"候选框", "301@1"},               // a floor's text
      {"classicui", "301@2"},
      {"CLASSICUI", "301@2"},            // Latin letters in either case
      {"fcitx5", "301@1"},
      {"carol", "302@0"},                // the topic's author
      {"dave", "302@2"},                 // a floor's author
      {"字体", "301@2"},                 // two characters: below the index, read from the rows
      {"山", "303@0"},                   // one character
      {"vs", "302@2"},
      {"%_满", "302@3"},                 // LIKE's own characters are taken as they are
      {"%", "302@3"},
      {"输入法 rime", "303@2"},          // every word, anywhere in the topic
      {"输入法 候选框", "301@0"},
      {"输入法 编辑器", ""},
      {"爬山 有人", "303@0"},
      {"编辑器之争吧", ""},             // a longer word is not found by its start alone
      {"   ", ""},
      {"", ""},
  };
  // The floors as a write leaves them, waiting for the index, and once indexed.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "waiting");
    if (indexed) {
      ASSERT_TRUE(indexAll(s));
    }
    for (const Case& c : cases) EXPECT_EQ(hitsOf(s, c.query), c.hits) << c.query;
  }
}

// The index is made in steps of a few floors after the writes; what waits across runs is
// still found, and indexed later; a floor changed after it was indexed is indexed again.
TEST(StoreSearch, FloorsAreIndexedInStepsAndFoundMeanwhile) {
  StoreFixture f;
  {
    Store s = f.open();
    fill(f, s);  // 7 floors
    auto more = s.indexPending(3);
    ASSERT_TRUE(more);
    EXPECT_TRUE(*more);
  }
  Store s = f.open();
  EXPECT_EQ(hitsOf(s, "编辑器之争"), "302@1");
  EXPECT_EQ(hitsOf(s, "输入法换成"), "303@2");
  auto more = s.indexPending(3);
  ASSERT_TRUE(more);
  EXPECT_TRUE(*more);  // 1 left
  more = s.indexPending(3);
  ASSERT_TRUE(more);
  EXPECT_FALSE(*more);
  EXPECT_EQ(hitsOf(s, "编辑器之争"), "302@1");
  EXPECT_EQ(hitsOf(s, "输入法换成"), "303@2");
  EXPECT_EQ(indexCheck(f), "");

  // An indexed floor changed, one gone, one unchanged: the index follows.
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopic(topicOf("302", "Vim 与 Emacs", "carol"),
                          postsOf("302", {{"carol", "编辑器之争"}, {"dave", "我改用 Zed 了"}})));
  EXPECT_EQ(indexCheck(f), "");
  EXPECT_EQ(hitsOf(s, "Zed 了"), "302@2");
  EXPECT_EQ(hitsOf(s, "VS Code"), "");
  ASSERT_TRUE(indexAll(s));
  EXPECT_EQ(indexCheck(f), "");
  EXPECT_EQ(hitsOf(s, "改用 Zed"), "302@2");
  EXPECT_EQ(hitsOf(s, "满意"), "");
  EXPECT_EQ(hitsOf(s, "编辑器之争"), "302@1");
  EXPECT_FALSE(s.indexPending().value());
}

TEST(StoreSearch, TheIndexFollowsWritesAndEviction) {
  StoreFixture f;
  StoreSettings small = f.settings();
  small.sizeLimit = 256 * 1024;
  Store s = f.open(small);
  fill(f, s);
  // A topic loaded again with a floor changed and one gone: the old words are not found.
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopic(topicOf("301", "输入法的设置", "alice"), postsOf("301", {{"alice", "Fcitx5 的候选窗太小了"}})));
  EXPECT_EQ(hitsOf(s, "配置问题"), "");
  EXPECT_EQ(hitsOf(s, "设置"), "301@0");
  EXPECT_EQ(hitsOf(s, "候选框"), "");
  EXPECT_EQ(hitsOf(s, "候选窗"), "301@1");
  EXPECT_EQ(hitsOf(s, "classicui"), "");
  // A read state alone (a topic shown, then left) leaves the index as it was.
  ASSERT_TRUE(s.markRead("302", 3));
  ASSERT_TRUE(s.saveLastFloor("302", 2));
  EXPECT_EQ(hitsOf(s, "编辑器之争"), "302@1");

  // Large topics push the ones read longest ago out: their words go with them, indexed or not.
  ASSERT_TRUE(indexAll(s));
  for (int i = 0; i < 8; ++i) {
    f.clock.advance(60);
    ASSERT_TRUE(s.saveTopic(sampleTopic(std::to_string(900 + i)), samplePosts(std::to_string(900 + i), 60, 1000)));
    if (i % 2 == 1) {
      ASSERT_TRUE(indexAll(s));
    }
  }
  EXPECT_EQ(indexCheck(f), "");
  ASSERT_FALSE(s.topic("303").value());
  ASSERT_TRUE(s.readState("303").value());  // its read state stays, its words do not
  EXPECT_EQ(hitsOf(s, "爬山"), "");
  EXPECT_EQ(hitsOf(s, "rime"), "");
  EXPECT_EQ(hitsOf(s, "山"), "");
  EXPECT_EQ(hitsOf(s, "erin"), "");
}

// A row that holds all of a word's trigrams, but apart, does not hold the word.
TEST(StoreSearch, TrigramsApartAreNoHit) {
  StoreFixture f;
  Store s = f.open();
  ASSERT_TRUE(s.saveTopic(topicOf("501", "标题", "x"), postsOf("501", {{"x", "abcXbcd 输入法和法设置"}})));
  EXPECT_EQ(hitsOf(s, "abcd"), "");
  EXPECT_EQ(hitsOf(s, "输入法设置"), "");
  EXPECT_EQ(hitsOf(s, "cXb"), "501@1");
  EXPECT_EQ(hitsOf(s, "ABCxBCD"), "501@1");
}

TEST(StoreSearch, AtMostTheLimitReadMostRecentlyFirst) {
  StoreFixture f;
  Store s = f.open();
  for (int i = 0; i < 5; ++i) {
    f.clock.advance(60);
    ASSERT_TRUE(s.saveTopic(topicOf(std::to_string(400 + i), "同一个词", "x"), postsOf(std::to_string(400 + i), {{"x", "正文"}})));
  }
  auto hits = s.search("同一个词", 3);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 3u);
  EXPECT_EQ((*hits)[0].head.ID, "404");
  EXPECT_EQ((*hits)[0].head.Title, "同一个词");
  EXPECT_EQ((*hits)[0].readAt.sec, *f.clock.now);
  EXPECT_EQ((*hits)[2].head.ID, "402");
}

TEST(StoreSearch, ClosedAndReadOnlyStores) {
  Store closed;
  auto none = closed.search("输入法");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  StoreFixture f;
  {
    Store s = f.open();
    fill(f, s);
  }
  Store ro = f.open(StoreMode::readOnly);
  EXPECT_EQ(hitsOf(ro, "候选框"), "301@1");  // demo mode reads what a run kept
}

TEST(StoreSearch, AFileOfTheVersionBeforeIsIndexedOnItsFirstOpen) {
  for (int version = 1; version <= 2; ++version) {
    SCOPED_TRACE(version);
    StoreFixture f;
    ASSERT_EQ(quorvan::testing::makeOldStore(f.path, version), "");
    Store s = f.open();
    EXPECT_EQ(hitsOf(s, "Vim 配置"), "7001@0");
    EXPECT_EQ(hitsOf(s, "shiftwidth"), "7001@2");
    EXPECT_EQ(hitsOf(s, "解决"), "7001@3");
    EXPECT_EQ(hitsOf(s, "另一个帖子"), "");  // only in a list: no stored copy to open
  }
}

TEST(StoreSearch, Words) {
  const auto words = searchWords(" 输入法设置\u3000Vi  输入法设置 a%\"b ");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "输入法设置");
  EXPECT_EQ(words[0].pattern, "%输入法设置%");
  EXPECT_EQ(words[0].trigrams, "\"输入法\" AND \"入法设\" AND \"法设置\"");
  EXPECT_EQ(words[1].text, "Vi");
  EXPECT_EQ(words[1].folded, "vi");
  EXPECT_FALSE(words[1].indexed());
  EXPECT_EQ(words[2].pattern, "%a\\%\"b%");
  EXPECT_EQ(words[2].trigrams, "\"a%\"\"\" AND \"%\"\"b\"");
  EXPECT_TRUE(searchWords(" \t ").empty());
  EXPECT_TRUE(words[1].in("VIM"));
  EXPECT_TRUE(words[0].in("新的输入法设置"));
  EXPECT_FALSE(words[0].in("输入法 设置"));
}

}  // namespace
}  // namespace quorvan::store
