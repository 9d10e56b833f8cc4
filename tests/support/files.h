#pragma once
// Whole files for tests: any file, read or written, and the pages under tests/fixtures.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quorvan::testing {

// The file's bytes; the empty text when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes text as the whole file (created or truncated).
inline void writeFile(const std::filesystem::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A file under tests/fixtures, by its path there ("topic_page.html", "app/list.html").
inline std::string readFixture(std::string_view name) {
  return readFile(std::filesystem::path(QUORVAN_FIXTURES) / name);
}

}  // namespace quorvan::testing
