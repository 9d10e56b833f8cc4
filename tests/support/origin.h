#pragma once
// The site's default origin as a string, for building the addresses the readers are given.
#include <string>

#include "core/origin.h"

namespace quorvan::testing {

inline const std::string kOrigin{core::kDefaultSiteOrigin};

}  // namespace quorvan::testing
