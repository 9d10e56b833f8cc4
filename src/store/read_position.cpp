/*
 * Turns a saved read state into a count of new floors and a floor to open at, both measured by how
 * many floors had been read.
 */
#include "store/read_position.h"

#include <algorithm>

namespace quorvan::store {

std::int64_t listedFloors(const Topic& entry, ReplyCount counting) {
  const std::int64_t replies = std::max<std::int64_t>(entry.Replies, 0);
  return counting == ReplyCount::afterOpening ? replies + 1 : replies;
}

std::optional<std::int64_t> newFloorCount(const Topic& entry, const std::optional<ReadState>& read,
                                          ReplyCount counting) {
  if (!read) return std::nullopt;
  return std::max<std::int64_t>(listedFloors(entry, counting) - read->floors, 0);
}

std::optional<std::int64_t> openFloor(const std::vector<Post>& posts, const std::optional<ReadState>& read) {
  if (!read) return std::nullopt;
  const std::int64_t seen = std::max<std::int64_t>(read->floors, 0);
  if (static_cast<std::int64_t>(posts.size()) > seen) {
    // The count of floors read doubles as the index of the first unread one: with 12 read of 15
    // posts this is posts[12], and 13 is the answer if that post carries no floor number.
    const Post& first = posts[static_cast<std::size_t>(seen)];
    return first.Floor > 0 ? first.Floor : seen + 1;
  }
  if (read->lastFloor > 0) return read->lastFloor;
  return std::nullopt;
}

}  // namespace quorvan::store
