#pragma once
// Generated test input: a unit repeated a number of times (deep or large pages and answers).
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvan::testing {

inline std::string repeat(std::string_view unit, std::size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += unit;
  return s;
}

}  // namespace quorvan::testing
