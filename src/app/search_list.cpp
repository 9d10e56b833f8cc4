/*
 * Joins both sources in one pass, using a set of the topic ids already listed.
 */
#include "app/search_list.h"

#include <unordered_set>

namespace quorvan::app {

std::vector<core::Topic> withLocalHits(std::vector<core::Topic> site, const std::vector<store::SearchHit>& hits,
                                       SearchList& list) {
  std::unordered_set<std::string> given;
  for (const core::Topic& t : site) given.insert(t.ID);
  // Must come before the appends below, which grow site.
  list.localFrom = site.size();
  list.floors.clear();
  for (const store::SearchHit& h : hits) {
    // The insert also records the id, so a repeated hit keeps its first floor.
    if (h.head.ID.empty() || !given.insert(h.head.ID).second) continue;
    list.floors[h.head.ID] = h.floor;
    site.push_back(h.head);
  }
  return site;
}

}  // namespace quorvan::app
