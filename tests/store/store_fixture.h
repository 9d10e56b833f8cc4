#pragma once
// A store in a temporary directory, with a clock the test sets, and records that use every
// field (times with zone offsets and fractions, the zero time, empty and Chinese text).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/store.h"
#include "support/temp_dir.h"

namespace quorvan::store {

// Seconds that the store's clock shows; tests move it on.
struct TestClock {
  std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'700'000'000);
  std::function<Time()> fn() const {
    return [n = now] { return Time::fromUnix(*n); };
  }
  void advance(std::int64_t s) const { *now += s; }
};

struct StoreFixture {
  quorvan::testing::TempDir dir;
  TestClock clock;
  std::string path = dir / "quorvan.db";

  StoreSettings settings(StoreMode mode = StoreMode::readWrite) const {
    StoreSettings s;
    s.path = path;
    s.mode = mode;
    s.clock = clock.fn();
    return s;
  }
  Store open(StoreSettings s) const {
    auto st = Store::open(std::move(s));
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message);
    return st ? std::move(*st) : Store{};
  }
  Store open(StoreMode mode = StoreMode::readWrite) const { return open(settings(mode)); }
};

inline Time at(std::int64_t sec, std::int32_t nsec, std::int32_t offset) { return Time{sec, nsec, offset, true}; }

inline Topic sampleTopic(const std::string& id) {
  Topic t;
  t.ID = id;
  t.Title = "长帖 " + id + "：终端工具";
  t.Author = "alice";
  t.AuthorID = "1001";
  t.Category = "技术";
  t.Replies = 41;
  t.Views = 1234;
  t.Pinned = id.size() % 2 == 0;
  t.URL = "/topic/" + id;
  t.UpdatedAt = at(1'699'999'000, 250'000'000, 8 * 3600);
  return t;
}

// Floors 1..n of topic id; the second floor has a link of its own and a foreign topic id, the
// third no time.
inline std::vector<Post> samplePosts(const std::string& id, int n, std::size_t contentBytes = 40) {
  std::vector<Post> posts;
  for (int i = 1; i <= n; ++i) {
    Post p;
    p.ID = std::to_string(50000 + i);
    p.TopicID = id;
    p.Author = "用户" + std::to_string(i);
    p.AuthorID = std::to_string(1000 + i);
    p.Floor = i;
    p.Content = "第 " + std::to_string(i) + " 楼\n" + std::string(contentBytes, 'x');
    p.URL = "/topic/" + id + "?floor=" + std::to_string(i);
    p.CreatedAt = at(1'699'000'000 + i * 60, 0, 8 * 3600);
    if (i == 2) {
      p.URL = "https://bbs.example.org/topic/" + id + "?floor=2#p";
      p.TopicID = "other";
    }
    if (i == 3) p.CreatedAt = Time{};
    posts.push_back(std::move(p));
  }
  return posts;
}

}  // namespace quorvan::store
