#pragma once
// Reads a file under tests/fixtures whole.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quorvan::parse::testing {

inline std::string readFixture(std::string_view name) {
  std::ifstream in(std::string(QUORVAN_FIXTURES) + "/" + std::string(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace quorvan::parse::testing
