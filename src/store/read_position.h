#pragma once
// What the user has not read yet, from a topic's read state: the "+N" of a list entry and the
// floor a topic opens at. Pure functions of the records and the state.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/records.h"
#include "store/store.h"

namespace quorvan::store {

// What a list entry's Replies counts: the replies after the opening post (the site's pages),
// or every post with the opening one (the JSON:API's comment count).
enum class ReplyCount { afterOpening, withOpening };

// The floors that a list entry says its topic has.
std::int64_t listedFloors(const Topic& entry, ReplyCount counting);

// The floors the topic has gained since the user read it: nothing for a topic never read,
// else the listed floors less the floors it had then, and never below 0 (the list may be
// older than the read).
std::optional<std::int64_t> newFloorCount(const Topic& entry, const std::optional<ReadState>& read,
                                          ReplyCount counting);

// The floor to select when the topic opens with these posts, given the read state from before
// this open: the first floor beyond those read when there are such; else the floor last
// selected; nothing when the topic was never read (or no floor was kept), so that the topic
// opens as it always did.
std::optional<std::int64_t> openFloor(const std::vector<Post>& posts, const std::optional<ReadState>& read);

}  // namespace quorvan::store
