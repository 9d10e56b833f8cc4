// Where a topic opens, from the floor asked for and the read state from before the open, and
// which floor stays selected when the fresh copy replaces the stored one.
#include "app/open_position.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quorvan::app {
namespace {

// Checks the choice of floor as pure functions over hand-made posts and read states, with no
// terminal or client involved. The two helpers build the inputs, and the tables then pair each
// input with the expected floor, where 0 means no floor is selected. With a complete list,
// progress is counted by place among the posts; with a partial one it has to be compared by floor
// number, and the last test sets the two side by side.
std::vector<core::Post> floors(std::vector<std::int64_t> numbers) {
  std::vector<core::Post> posts;
  for (std::int64_t n : numbers) {
    core::Post p;
    p.Floor = n;
    posts.push_back(p);
  }
  return posts;
}

// The time stays at its default, so the expected floors depend on the two counts alone.
store::ReadState read(std::int64_t floorsRead, std::int64_t lastFloor) { return {core::Time{}, floorsRead, lastFloor}; }

TEST(OpenPosition, OpeningFloor) {
  struct Case {
    const char* name;
    std::int64_t asked;
    std::vector<std::int64_t> posts;
    // Empty means the topic was never read, which differs from a state whose last floor is 0.
    std::optional<store::ReadState> before;
    std::int64_t want;
  } cases[] = {
      {"never read: none", 0, {1, 2, 3}, std::nullopt, 0},
      {"never read, a floor asked for", 3, {1, 2, 3}, std::nullopt, 3},
      {"new floors: the first of them", 0, {1, 2, 3, 4}, read(2, 1), 3},
      {"new floors with gaps: the post after those read", 0, {1, 2, 5, 9}, read(2, 2), 5},
      {"new floors without numbers: the place", 0, {0, 0, 0}, read(1, 1), 2},
      {"read to the end: the floor last selected", 0, {1, 2, 3}, read(3, 2), 2},
      {"read to the end, no floor kept: none", 0, {1, 2, 3}, read(3, 0), 0},
      {"fewer floors than read (some removed): the floor last selected", 0, {1, 2}, read(5, 2), 2},
      {"a floor asked for wins over the read state", 1, {1, 2, 3, 4}, read(2, 2), 1},
  };
  // With 2 floors read of {1, 2, 5, 9}, the post at index 2 is the first new one, so the result is
  // 5, not 3. The name is printed because every case fails on this same line.
  for (const auto& c : cases) EXPECT_EQ(openingFloor(c.asked, floors(c.posts), c.before), c.want) << c.name;
}

TEST(OpenPosition, FloorAfterTheFreshCopyArrives) {
  struct Case {
    const char* name;
    std::int64_t asked;
    std::vector<std::int64_t> fresh;
    std::optional<store::ReadState> before;
    // The floor selected in the stored copy, that copy's last floor, and the expected result. A
    // floor asked for replaces the kept one only when it lies past the stored end: 7 is past 4, 3
    // is not.
    std::int64_t kept, storedLast, want;
  } cases[] = {
      {"nothing new: the floor selected stays", 0, {1, 2, 3, 4}, read(4, 2), 2, 4, 2},
      {"floors added since: the first of them", 0, {1, 2, 3, 4, 5, 6}, read(4, 2), 2, 4, 5},
      {"a stored copy older than the read: the floor selected stays", 0, {1, 2, 3, 4, 5}, read(5, 3), 3, 4, 3},
      {"never read: the floor selected stays", 0, {1, 2, 3}, std::nullopt, 1, 2, 1},
      {"a floor asked for that the stored copy lacked", 7, {1, 2, 3, 4, 5, 6, 7}, std::nullopt, 4, 4, 7},
      {"a floor asked for that the stored copy had", 3, {1, 2, 3, 4, 5}, std::nullopt, 3, 4, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(floorAfterRefresh(c.asked, floors(c.fresh), c.before, c.kept, c.storedLast), c.want) << c.name;
}

TEST(OpenPosition, FloorNumberAt) {
  // The 0 in the middle stands for a post without a number.
  const auto posts = floors({1, 0, 9});
  EXPECT_EQ(floorNumberAt(posts, 0), 1);
  EXPECT_EQ(floorNumberAt(posts, 1), 2);  // no number of its own: its place
  EXPECT_EQ(floorNumberAt(posts, 2), 9);
  EXPECT_EQ(floorNumberAt(posts, 3), 0);  // none there
}

// A topic that came in part: 1-40 and 151-170 of 200, say.
TEST(OpenPosition, ATopicInPart) {
  EXPECT_EQ(nearFloors(7, read(30, 12)), (std::vector<std::int64_t>{7}));
  // Without a floor asked for, two places matter: the one after the 150 read, and the floor last
  // selected.
  EXPECT_EQ(nearFloors(0, read(150, 120)), (std::vector<std::int64_t>{151, 120}));
  EXPECT_EQ(nearFloors(0, std::nullopt), (std::vector<std::int64_t>{}));

  // Sixty posts in all, so index 40 holds floor 151 and place no longer matches number.
  std::vector<std::int64_t> numbers;
  for (std::int64_t n = 1; n <= 40; ++n) numbers.push_back(n);
  for (std::int64_t n = 151; n <= 170; ++n) numbers.push_back(n);
  const std::vector<core::Post> part = floors(numbers);
  struct Case {
    const char* name;
    std::int64_t asked;
    std::optional<store::ReadState> before;
    std::int64_t want;
  } cases[] = {
      {"asked", 9, read(150, 120), 9},
      {"the first new floor, by number", 0, read(150, 120), 151},
      {"the first new floor after a gap", 0, read(60, 20), 151},
      {"no new floor: the floor last selected", 0, read(170, 160), 160},
      {"never read", 0, std::nullopt, 0},
  };
  // After 60 floors read, the first number above 60 is 151, although the part has no 61st post.
  for (const Case& c : cases) EXPECT_EQ(openingFloorInPart(c.asked, part, c.before), c.want) << c.name;
  // By place, the 151st post of this part does not exist: the read state's floor last selected.
  EXPECT_EQ(openingFloor(0, part, read(150, 120)), 120);
}

}  // namespace
}  // namespace quorvan::app
