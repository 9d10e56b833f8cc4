/*
 * Pins down three pure helpers of the topic view with fixed inputs: reading a topic id and floor
 * out of a link, merging a fetched topic into a known one, and turning a floor number into a post
 * index.
 */
#include <gtest/gtest.h>

#include "app/state.h"

namespace quorvan::app {
namespace {

TEST(TopicRefFromURL, SearchesTheText) {
  struct Case {
    std::string link;
    std::string id;
    std::int64_t floor;
  };
  // Id and floor are found independently: a floor counts after ?, & or #, and even without an id.
  // Missing or non-numeric floors give 0, but -2 comes through negative, so callers can't assume a
  // floor is at least 0.
  const Case cases[] = {
      {"/topic/42?floor=7#p3", "42", 7},
      {"/topic/42/", "42", 0},
      {"https://bbs.example.org/topic/42?floor=7#p3", "42", 7},
      {"/topic/9&floor=3&x=1", "9", 3},
      {"/topic/5#floor=2", "5", 2},
      {"/topic/5?floor=abc", "5", 0},
      {"/topic/5?floor=", "5", 0},
      {"/topic/5?floor=-2", "5", -2},
      {"/user/5", "", 0},
      {"?floor=4", "", 4},
      {"", "", 0},
      {"/topic/", "", 0},
  };
  for (const Case& c : cases) {
    TopicRef r = topicRefFromURL(c.link);
    EXPECT_EQ(r.id, c.id) << c.link;
    EXPECT_EQ(r.floor, c.floor) << c.link;
  }
}

TEST(MergeTopic, FreshFieldsReplaceOnlyWhenSet) {
  core::Topic base{.ID = "7", .Title = "old", .Author = "a", .AuthorID = "1", .Category = "c",
                     .Replies = 3, .Views = 10, .Pinned = true, .URL = "/topic/7", .UpdatedAt = {}};
  // ID, AuthorID and URL differ from the base yet must not win; the empty Author, zero Replies and
  // false Pinned must not erase known values.
  core::Topic fetched{.ID = "other", .Title = "new", .Author = "", .AuthorID = "2", .Category = "d",
                        .Replies = 0, .Views = 11, .Pinned = false, .URL = "/x", .UpdatedAt = {}};
  fetched.UpdatedAt = core::Time::fromUnix(1000);
  core::Topic m = mergeTopic(base, fetched);
  EXPECT_EQ(m.ID, "7");
  EXPECT_EQ(m.Title, "new");
  EXPECT_EQ(m.Author, "a");
  EXPECT_EQ(m.AuthorID, "1");
  EXPECT_EQ(m.Category, "d");
  EXPECT_EQ(m.Replies, 3);
  EXPECT_EQ(m.Views, 11);
  EXPECT_TRUE(m.Pinned);
  EXPECT_EQ(m.URL, "/topic/7");
  EXPECT_TRUE(m.UpdatedAt.sameInstant(fetched.UpdatedAt));
  EXPECT_TRUE(mergeTopic(base, core::Topic{}).UpdatedAt.isZero());
}

TEST(FloorToIndex, FindsTheFloorOrFallsBackByNumber) {
  std::vector<core::Post> posts(4);
  const std::int64_t floors[] = {1, 2, 5, 9};
  for (std::size_t i = 0; i < posts.size(); ++i) posts[i].Floor = floors[i];
  // An exact match beats the number: 5-1 would be index 4, past the end.
  EXPECT_EQ(floorToIndex(posts, 5), 2);
  EXPECT_EQ(floorToIndex(posts, 3), 2);   // index floor-1: the post of floor 5
  EXPECT_EQ(floorToIndex(posts, 12), 3);  // beyond the list: the last post
  EXPECT_EQ(floorToIndex(posts, 1), 0);
  // With no posts the result is still 0, which is not a valid index.
  EXPECT_EQ(floorToIndex({}, 4), 0);
}

}  // namespace
}  // namespace quorvan::app
