#include "app/open_position.h"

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
  return wanted > storedLast ? wanted : kept;
}

}  // namespace quorvan::app
