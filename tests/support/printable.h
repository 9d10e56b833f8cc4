#pragma once
// Terminal bytes made readable in a test's message: ESC spelled out.
#include <string>
#include <string_view>

namespace quorvan::testing {

inline std::string printable(std::string_view s) {
  std::string out;
  for (char c : s) out += c == 27 ? std::string("ESC") : std::string(1, c);
  return out;
}

}  // namespace quorvan::testing
