// Pictures kept for their topics: as they came, within a budget of their own that never makes
// text give way, the least recently shown going first and each going with its topic.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "store/picture_space.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store_fixture.h"

namespace quorvan::store {
namespace {

// Bytes that no text reading would keep whole: every byte value, NULs included.
std::string pictureBytesOf(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

std::string urlOf(int i) { return "https://img.example.org/p/" + std::to_string(i) + ".jpg"; }

// The picture tables' own pages, empty or not, are the pictures' share: a store without a
// picture counts as text exactly what the same file takes once those tables are gone.
TEST(StorePictures, EmptyPictureTablesAreNotText) {
  StoreFixture f;
  std::int64_t text = 0;
  {
    Store s = f.open();
    ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 20, 1000)));
    text = s.textBytes().value();
    ASSERT_LT(text, s.usedBytes().value());
  }
  auto opened = Connection::open(f.path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(opened.has_value());
  Connection& db = *opened;
  ASSERT_TRUE(db.exec("DROP TABLE picture_topics; DROP TABLE picture_bytes; DROP TABLE pictures"));
  const std::int64_t pages = db.queryInteger("PRAGMA page_count").value() - db.queryInteger("PRAGMA freelist_count").value();
  EXPECT_EQ(text, pages * db.queryInteger("PRAGMA page_size").value());
}

TEST(StorePictures, KeptAsTheyCameAndSharedBetweenTopics) {
  StoreFixture f;
  const std::string bytes = pictureBytesOf(300'000, 1);
  {
    Store s = f.open();
    ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 3)));
    ASSERT_TRUE(s.saveTopic(sampleTopic("2"), samplePosts("2", 3)));
    ASSERT_TRUE(s.savePicture("1", urlOf(1), bytes));
    f.clock.advance(10);
    ASSERT_TRUE(s.savePicture("2", urlOf(1), bytes));  // the same address in another topic
  }
  Store s = f.open();
  auto p = s.picture(urlOf(1));
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((*p)->bytes, bytes);
  EXPECT_EQ((*p)->fetchedAt.sec, 1'700'000'010);
  EXPECT_FALSE(s.picture(urlOf(2)).value());
  // Kept once: its share of the file is counted once.
  EXPECT_EQ(s.pictureBytes().value(), pictureFileBytes(300'000, static_cast<std::int64_t>(urlOf(1).size()), 4096));

  // Fetched again: the new bytes take the old ones' place.
  const std::string again = pictureBytesOf(1000, 2);
  ASSERT_TRUE(s.savePicture("1", urlOf(1), again));
  EXPECT_EQ(s.picture(urlOf(1)).value()->bytes, again);
}

TEST(StorePictures, WhatIsRefusedAndWhatIsNotKept) {
  struct Case {
    const char* name;
    std::string topic;
    std::string url;
    std::size_t size;
    std::int64_t imageLimit;
    StoreMode mode;
    bool error;
    bool kept;
  };
  constexpr std::int64_t k8MiB = std::int64_t{8} << 20;
  const Case cases[] = {
      {"a picture", "1", urlOf(1), 5000, kDefaultImageLimit, StoreMode::readWrite, false, true},
      {"exactly 8 MiB", "1", urlOf(1), k8MiB, kDefaultImageLimit, StoreMode::readWrite, false, true},
      {"one byte over 8 MiB", "1", urlOf(1), k8MiB + 1, kDefaultImageLimit, StoreMode::readWrite, true, false},
      {"no bytes", "1", urlOf(1), 0, kDefaultImageLimit, StoreMode::readWrite, true, false},
      {"no address", "1", "", 5000, kDefaultImageLimit, StoreMode::readWrite, true, false},
      {"a topic the store does not hold", "9", urlOf(1), 5000, kDefaultImageLimit, StoreMode::readWrite, false,
       false},
      {"no topic", "", urlOf(1), 5000, kDefaultImageLimit, StoreMode::readWrite, false, false},
      {"a budget of 0", "1", urlOf(1), 5000, 0, StoreMode::readWrite, false, false},
      {"larger than the whole budget", "1", urlOf(1), 300'000, 256 * 1024, StoreMode::readWrite, false, false},
      {"a read-only store", "1", urlOf(1), 5000, kDefaultImageLimit, StoreMode::readOnly, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    ASSERT_TRUE(f.open().saveTopic(sampleTopic("1"), samplePosts("1", 2)));
    StoreSettings settings = f.settings(c.mode);
    settings.imageLimit = c.imageLimit;
    Store s = f.open(settings);
    const std::string bytes = pictureBytesOf(c.size, 3);
    auto st = s.savePicture(c.topic, c.url, bytes);
    EXPECT_EQ(st.has_value(), !c.error);
    auto p = f.open().picture(c.url);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ((*p)->bytes, bytes);
    }
  }
}

TEST(StorePictures, AFileBusyWithAnotherClientsWriteStillGivesThePicture) {
  StoreFixture f;
  StoreSettings quick = f.settings();
  quick.busyTimeout = std::chrono::milliseconds(20);
  Store s = f.open(quick);
  ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 2)));
  ASSERT_TRUE(s.savePicture("1", urlOf(1), "GIF89a"));
  auto other = Connection::open(f.path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; INSERT INTO drafts VALUES('reply', '2', '', '', '', 'other', 0)"));
  // It cannot be marked as shown meanwhile, and is given all the same.
  auto p = s.picture(urlOf(1));
  ASSERT_TRUE(p && *p) << (p ? "" : p.error().message);
  EXPECT_EQ((*p)->bytes, "GIF89a");
  ASSERT_TRUE(other->exec("COMMIT"));
}

// Pictures of 200 KB each under a budget of 1 MiB: the fifth fits, the sixth drops pictures
// until they take seven eighths of the budget or less.
TEST(StorePictures, OverTheBudgetTheLeastRecentlyShownGo) {
  StoreFixture f;
  StoreSettings settings = f.settings();
  settings.imageLimit = 1 << 20;
  Store s = f.open(settings);
  ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 2)));
  for (int i = 0; i < 5; ++i) {
    f.clock.advance(60);
    ASSERT_TRUE(s.savePicture("1", urlOf(i), pictureBytesOf(200'000, static_cast<unsigned>(i))));
  }
  for (int i = 0; i < 5; ++i) {  // each shown once, 0 first
    f.clock.advance(1);
    EXPECT_TRUE(s.picture(urlOf(i)).value()) << i;
  }
  f.clock.advance(60);
  ASSERT_TRUE(s.picture(urlOf(0)).value());  // shown again: now the most recently shown
  f.clock.advance(60);
  ASSERT_TRUE(s.savePicture("1", urlOf(5), pictureBytesOf(200'000, 5)));

  std::string kept;
  for (int i = 0; i <= 5; ++i) kept += s.picture(urlOf(i)).value() ? 'k' : '-';
  EXPECT_EQ(kept, "k--kkk");  // 1 and 2 were shown longest ago
  EXPECT_LE(s.pictureBytes().value(), settings.imageLimit - settings.imageLimit / 8);
  // The text was not touched.
  EXPECT_EQ(s.topic("1").value()->posts.size(), 2u);
}

TEST(StorePictures, ATopicsPicturesGoWithItsStoredCopy) {
  StoreFixture f;
  StoreSettings settings = f.settings();
  // Two topics of about 80 KB of pages each and the empty store's tables stay below seven eighths
  // of the limit; a third goes over it.
  settings.sizeLimit = 340 * 1024;
  Store s = f.open(settings);
  // Topic 0 with a picture of its own and one it shares with topic 1.
  ASSERT_TRUE(s.saveTopic(sampleTopic("0"), samplePosts("0", 60, 1000)));
  ASSERT_TRUE(s.savePicture("0", urlOf(0), pictureBytesOf(50'000, 0)));
  ASSERT_TRUE(s.savePicture("0", urlOf(1), pictureBytesOf(50'000, 1)));
  f.clock.advance(60);
  ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 60, 1000)));
  ASSERT_TRUE(s.savePicture("1", urlOf(1), pictureBytesOf(50'000, 1)));
  const std::int64_t before = s.pictureBytes().value();
  // Topics 2, 3, ... push the text over its limit: topic 0, read longest ago, goes first.
  for (int i = 2; s.topic("0").value(); ++i) {
    ASSERT_LT(i, 20) << "topic 0 was never dropped";
    f.clock.advance(60);
    ASSERT_TRUE(s.saveTopic(sampleTopic(std::to_string(i)), samplePosts(std::to_string(i), 60, 1000)));
  }
  EXPECT_FALSE(s.picture(urlOf(0)).value());
  if (s.topic("1").value()) {
    EXPECT_TRUE(s.picture(urlOf(1)).value());  // still topic 1's
    EXPECT_LT(s.pictureBytes().value(), before);
  } else {
    EXPECT_FALSE(s.picture(urlOf(1)).value());
    EXPECT_EQ(s.pictureBytes().value(), 0);
  }
}

// The text is kept near its limit; pictures many times its size never make a topic give way,
// and what the pictures are counted as is what they take in the file.
TEST(StorePictures, PicturesNeverPushOutText) {
  StoreFixture f;
  StoreSettings settings = f.settings();
  settings.sizeLimit = 512 * 1024;
  settings.imageLimit = 4 << 20;
  Store s = f.open(settings);
  int topics = 0;
  for (; s.textBytes().value() < settings.sizeLimit * 3 / 4; ++topics) {
    f.clock.advance(60);
    ASSERT_TRUE(s.saveTopic(sampleTopic(std::to_string(topics)), samplePosts(std::to_string(topics), 40, 1000)));
  }
  ASSERT_GT(topics, 3);
  const std::int64_t textBefore = s.textBytes().value();
  const std::int64_t usedBefore = s.usedBytes().value();
  // Pictures of many sizes, small and large, for every topic: 12 MB in all, three times the
  // budget, so that it drops pictures again and again.
  const std::size_t sizes[] = {700, 3000, 4100, 9000, 65'536, 150'000, 400'000, 1'000'000};
  std::int64_t added = 0;
  for (int i = 0; added < 12 << 20; ++i) {
    f.clock.advance(1);
    const std::size_t size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
    ASSERT_TRUE(s.savePicture(std::to_string(i % topics), urlOf(i), pictureBytesOf(size, static_cast<unsigned>(i))));
    added += static_cast<std::int64_t>(size);
  }
  for (int i = 0; i < topics; ++i) EXPECT_TRUE(s.topic(std::to_string(i)).value()) << i;
  const std::int64_t pictures = s.pictureBytes().value();
  EXPECT_GT(pictures, 2 << 20);
  EXPECT_LE(pictures, settings.imageLimit);
  // What the pictures are counted as is within a few pages of what the file grew by.
  const std::int64_t grown = s.usedBytes().value() - usedBefore;
  EXPECT_NEAR(static_cast<double>(grown), static_cast<double>(pictures), 0.02 * static_cast<double>(pictures));
  EXPECT_NEAR(static_cast<double>(s.textBytes().value()), static_cast<double>(textBefore), 0.02 * static_cast<double>(pictures));
}

}  // namespace
}  // namespace quorvan::store
