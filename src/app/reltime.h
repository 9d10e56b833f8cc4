#pragma once
// Relative times in two steps: the key (what decides the text) and the text itself. The
// topic view compares keys to know whether a cached post header is still right.
#include <cstdint>
#include <string>

#include "core/time.h"

namespace quorvan::app {

struct RelTimeKey {
  enum Kind { None, JustNow, Minutes, Hours, Date };
  Kind kind = None;
  std::int64_t n = 0;  // minutes or hours; for Date the shown local seconds
  bool operator==(const RelTimeKey&) const = default;
};

RelTimeKey relTimeKey(const core::Time& t, const core::Time& now);
std::string relTimeText(const RelTimeKey& k);
// The system clock as a time (read once per frame by the views).
core::Time clockNow();

}  // namespace quorvan::app
