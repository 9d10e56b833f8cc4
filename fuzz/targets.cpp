/*
 * Pairs each fuzz target's name with its entry function in one static table, so the returned span
 * outlives the call.
 */
#include "targets.h"

#include <array>

namespace quorvan::fuzz {

std::span<const Target> targets() {
  static constexpr std::array<Target, 6> all = {{
      {"page_readers", pageReaders},
      {"json_decoders", jsonDecoders},
      {"cookies_urls", cookiesAndURLs},
      {"layout", layout},
      {"markup_bounds", markupBounds},
      {"pictures", pictures},
  }};
  return all;
}

}  // namespace quorvan::fuzz
