#pragma once
// Where a topic opens: the floor asked for (a footprint's or a notification's), else where the
// read state says (the first floor not read yet, or the floor last selected), else the first.
// And when a fresh copy replaces the stored one on screen, which floor stays selected.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/records.h"
#include "store/store.h"

namespace quorvan::app {

// The floor number of post i: its Floor, or i + 1 when it has none.
std::int64_t floorNumberAt(const std::vector<core::Post>& posts, std::size_t i);

// The floor to select in a topic opened with these posts; 0 for none (the first floor, the
// scroll at the top). before is the read state from before this open.
std::int64_t openingFloor(std::int64_t asked, const std::vector<core::Post>& posts,
                          const std::optional<store::ReadState>& before);

// The floor to select when the fresh posts replace a stored copy whose floor kept is selected
// and whose last floor is storedLast: the floor the open asks for in the fresh posts when the
// stored copy did not have it (a floor added since, the first new one), else the floor kept.
std::int64_t floorAfterRefresh(std::int64_t asked, const std::vector<core::Post>& fresh,
                               const std::optional<store::ReadState>& before, std::int64_t kept,
                               std::int64_t storedLast);

// A topic that comes in parts (API mode: the floors a discussion does not send along are
// fetched afterwards). nearFloors: the floors the open may land on, by preference, for the
// client to fetch first: the floor asked for, else the first floor not read yet and the floor
// last selected. openingFloorInPart: the floor to open at when posts are only part of the
// topic, found by floor number since places do not count the floors still to come.
std::vector<std::int64_t> nearFloors(std::int64_t asked, const std::optional<store::ReadState>& before);
std::int64_t openingFloorInPart(std::int64_t asked, const std::vector<core::Post>& posts,
                                const std::optional<store::ReadState>& before);

}  // namespace quorvan::app
