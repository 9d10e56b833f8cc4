#include "targets.h"

#include <array>

namespace quorvan::fuzz {

std::span<const Target> targets() {
  static constexpr std::array<Target, 5> all = {{
      {"page_readers", pageReaders},
      {"json_decoders", jsonDecoders},
      {"cookies_urls", cookiesAndURLs},
      {"layout", layout},
      {"markup_bounds", markupBounds},
  }};
  return all;
}

}  // namespace quorvan::fuzz
