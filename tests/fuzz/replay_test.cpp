// The fuzz targets under the unit tests' sanitizers: every input that ever made a target fail
// (fuzz/crashes/<target>/) and every seed runs through the target's entry function again. A
// broken promise aborts, which fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "targets.h"

namespace quorvan::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.path().filename().string().starts_with(".")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

int run(const Target& t, std::string_view input) {
  return t.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, InputsThatOnceFailed) {
  const Target& t = GetParam();
  for (const fs::path& p : filesIn(fs::path(QUORVAN_FUZZ_DIR) / "crashes" / t.name)) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(run(t, testing::readFile(p)), 0);
  }
}

TEST_P(Replay, Seeds) {
  const Target& t = GetParam();
  std::vector<std::string> inputs;
  for (const fs::path& p : filesIn(fs::path(QUORVAN_FUZZ_DIR) / "seeds" / t.name)) inputs.push_back(testing::readFile(p));
  // The pages of the fixtures: as they are for the markup check, for each reader (the first
  // byte chooses it) and at a few widths.
  if (t.name == "markup_bounds")
    for (const fs::path& p : filesIn(QUORVAN_FIXTURES)) inputs.push_back(testing::readFile(p));
  if (t.name == "page_readers" || t.name == "layout") {
    for (const fs::path& p : filesIn(QUORVAN_FIXTURES)) {
      const std::string page = testing::readFile(p);
      for (int first = 0; first < 12; ++first) inputs.push_back(static_cast<char>(t.name == "layout" ? first * 11 : first) + page);
    }
  }
  ASSERT_FALSE(inputs.empty());
  for (const std::string& in : inputs) EXPECT_EQ(run(t, in), 0);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(targets().begin(), targets().end()),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvan::fuzz
