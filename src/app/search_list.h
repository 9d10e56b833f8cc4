#pragma once
// The search list: the words searched for, and which of its entries came from the local store
// (the site's results first, then the store's hits that the site did not give, marked as
// local; or the store's alone, when the site was not asked).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records.h"
#include "store/store.h"

namespace quorvan::app {

struct SearchList {
  std::string words;
  // Entries from this index on are the store's (all of them when the site was not asked).
  std::size_t localFrom = std::numeric_limits<std::size_t>::max();
  // The site was not asked: the list is the store's alone.
  bool localOnly = false;
  // The floor each of the store's hits opens at, by topic id.
  std::unordered_map<std::string, std::int64_t> floors;
};

// The site's results followed by the store's hits whose topics they do not hold; list.localFrom
// and list.floors say which are the store's.
std::vector<core::Topic> withLocalHits(std::vector<core::Topic> site, const std::vector<store::SearchHit>& hits,
                                       SearchList& list);

}  // namespace quorvan::app
