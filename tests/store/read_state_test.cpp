// What the user has read: the state kept per topic, the "+N" of a list entry and the floor a
// topic opens at.
#include <gtest/gtest.h>

#include "store/read_position.h"
#include "store_fixture.h"

namespace quorvan::store {
namespace {

Topic entryWithReplies(std::int64_t replies) {
  Topic t = sampleTopic("5");
  t.Replies = replies;
  return t;
}

TEST(NewFloorCount, ComparesTheListedFloorsWithTheFloorsRead) {
  struct Case {
    const char* name;
    std::int64_t replies;
    ReplyCount counting;
    std::optional<ReadState> read;
    std::optional<std::int64_t> want;
  };
  const ReadState read10{Time::fromUnix(1), 10, 4};
  const Case cases[] = {
      {"never read", 40, ReplyCount::afterOpening, std::nullopt, std::nullopt},
      {"three new (replies after the opening post)", 12, ReplyCount::afterOpening, read10, 3},
      {"three new (comment count)", 13, ReplyCount::withOpening, read10, 3},
      {"nothing new", 9, ReplyCount::afterOpening, read10, 0},
      {"list older than the read", 5, ReplyCount::afterOpening, read10, 0},
      {"no count in the list", 0, ReplyCount::afterOpening, read10, 0},
      {"a negative count", -3, ReplyCount::withOpening, ReadState{Time{}, 0, 0}, 0},
      {"read when it had no floors", 2, ReplyCount::afterOpening, ReadState{Time{}, 0, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(newFloorCount(entryWithReplies(c.replies), c.read, c.counting), c.want);
  }
}

TEST(OpenFloor, FirstNewFloorElseTheLastSelectedElseNothing) {
  std::vector<Post> posts = samplePosts("5", 6);
  posts[4].Floor = 9;  // a floor number that is not the position: the post's own floor counts
  struct Case {
    const char* name;
    std::optional<ReadState> read;
    std::size_t postCount;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"never read", std::nullopt, 6, std::nullopt},
      {"two new floors", ReadState{Time{}, 4, 2}, 6, 9},
      {"one new floor", ReadState{Time{}, 5, 2}, 6, 6},
      {"no new floors: the last selected", ReadState{Time{}, 6, 3}, 6, 3},
      {"floors gone since: the last selected", ReadState{Time{}, 8, 3}, 6, 3},
      {"read, nothing selected kept", ReadState{Time{}, 6, 0}, 6, std::nullopt},
      {"read with no floors", ReadState{Time{}, 0, 0}, 6, 1},
      {"no posts at all", ReadState{Time{}, 3, 2}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Post> shown(posts.begin(), posts.begin() + static_cast<std::ptrdiff_t>(c.postCount));
    EXPECT_EQ(openFloor(shown, c.read), c.want);
  }
}

TEST(StoreReadState, SavingATopicReadsItAndTheLastFloorIsKeptApart) {
  StoreFixture f;
  {
    Store s = f.open();
    EXPECT_FALSE(s.readState("5").value());
    ASSERT_TRUE(s.saveTopic(sampleTopic("5"), samplePosts("5", 10)));
    ASSERT_TRUE(s.saveLastFloor("5", 7));
    EXPECT_EQ(s.readState("5").value(), (ReadState{Time::fromUnix(1'700'000'000), 10, 7}));

    // A later load with more floors reads them; the floor last selected stays.
    f.clock.advance(100);
    ASSERT_TRUE(s.saveTopic(sampleTopic("5"), samplePosts("5", 13)));
    EXPECT_EQ(s.readState("5").value(), (ReadState{Time::fromUnix(1'700'000'100), 13, 7}));

    // The stored copy shown without a fetch.
    f.clock.advance(100);
    ASSERT_TRUE(s.markRead("5", 12));
    // A topic never stored can be marked read (and then has a state but no copy).
    ASSERT_TRUE(s.markRead("6", 2));
    // The last floor of a topic never read is not kept.
    ASSERT_TRUE(s.saveLastFloor("8", 3));
  }
  Store s = f.open();
  EXPECT_EQ(s.readState("5").value(), (ReadState{Time::fromUnix(1'700'000'200), 12, 7}));
  EXPECT_EQ(s.readState("6").value(), (ReadState{Time::fromUnix(1'700'000'200), 2, 0}));
  EXPECT_FALSE(s.topic("6").value());
  EXPECT_FALSE(s.readState("8").value());

  const auto states = s.readStates({sampleTopic("5"), sampleTopic("8"), sampleTopic("6"), sampleTopic("5"), Topic{}});
  ASSERT_TRUE(states);
  EXPECT_EQ(states->size(), 2u);
  EXPECT_EQ(states->at("5").floors, 12);
  EXPECT_EQ(states->at("6").floors, 2);
}

}  // namespace
}  // namespace quorvan::store
