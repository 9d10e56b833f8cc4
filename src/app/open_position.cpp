/*
 * Works in floor numbers, not indexes, with 0 for none. floorAfterRefresh builds on openingFloor;
 * for a topic that came in part, the caller passes openingFloorInPart's result on as asked.
 */
#include "app/open_position.h"

#include <algorithm>

#include "store/read_position.h"

namespace quorvan::app {

std::int64_t floorNumberAt(const std::vector<core::Post>& posts, std::size_t i) {
  if (i >= posts.size()) return 0;
  return posts[i].Floor > 0 ? posts[i].Floor : static_cast<std::int64_t>(i) + 1;
}

std::int64_t openingFloor(std::int64_t asked, const std::vector<core::Post>& posts,
                          const std::optional<store::ReadState>& before) {
  if (asked >= 1) return asked;
  return store::openFloor(posts, before).value_or(0);
}

std::int64_t floorAfterRefresh(std::int64_t asked, const std::vector<core::Post>& fresh,
                               const std::optional<store::ReadState>& before, std::int64_t kept,
                               std::int64_t storedLast) {
  const std::int64_t wanted = openingFloor(asked, fresh, before);
  // With storedLast 20 and kept 7, wanted 21 gives 21, but wanted 15 gives 7.
  return wanted > storedLast ? wanted : kept;
}

std::vector<std::int64_t> nearFloors(std::int64_t asked, const std::optional<store::ReadState>& before) {
  if (asked >= 1) return {asked};
  if (!before) return {};
  // A floors count of 20 and lastFloor 7 give {21, 7}.
  return {std::max<std::int64_t>(before->floors, 0) + 1, before->lastFloor};
}

std::int64_t openingFloorInPart(std::int64_t asked, const std::vector<core::Post>& posts,
                                const std::optional<store::ReadState>& before) {
  if (asked >= 1) return asked;
  if (!before) return 0;
  const std::int64_t firstNew = std::max<std::int64_t>(before->floors, 0) + 1;
  // firstNew is at least 1, so a post whose Floor is 0 never matches; the first match in posts
  // order wins.
  for (const core::Post& p : posts)
    if (p.Floor >= firstNew) return p.Floor;
  return before->lastFloor > 0 ? before->lastFloor : 0;
}

}  // namespace quorvan::app
