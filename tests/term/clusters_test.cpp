// Grapheme clusters: the walk back to a sure boundary agrees with reading the text from its start.
#include "term/clusters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan::term {
namespace {

// Every boundary of s, read from its start with the rules; the length is one too.
std::vector<bool> boundaries(std::u32string_view s) {
  std::vector<bool> at(s.size() + 1, false);
  ClusterBreaks breaks;
  for (std::size_t i = 0; i < s.size(); ++i) at[i] = breaks.before(s[i]);
  at[s.size()] = true;
  return at;
}

TEST(ClustersTest, StartAndEndAgreeWithAReadingFromTheStart) {
  // Code points of every class the rules treat apart: letters and Han, CR and LF, a prepended
  // mark, a spacing mark, combining marks, the joiner, the emoji selector, a skin tone, emoji,
  // regional indicators and the conjoining Hangul jamo.
  const char32_t alphabet[] = {U'a', U'中', U'\r', U'\n', 0x600, 0x903, 0x301, 0x200D, 0xFE0F, 0x1F3FD,
                               0x1F468, 0x2764, 0x1F1E8, 0x1F1F3, 0x1100, 0x1161, 0x11A8, 0xAC00, U' '};
  std::uint32_t seed = 2024;
  for (int n = 0; n < 400; ++n) {
    std::u32string s;
    for (int j = 0; j < n % 40; ++j) {
      seed = seed * 1664525u + 1013904223u;
      s.push_back(alphabet[(seed >> 16) % std::size(alphabet)]);
    }
    const std::vector<bool> at = boundaries(s);
    std::size_t start = 0;
    for (std::size_t k = 0; k <= s.size(); ++k) {
      if (at[k]) start = k;
      ASSERT_EQ(clusterStart(s, k), start) << "case " << n << " at " << k;
      if (at[k] && k < s.size()) {
        std::size_t end = k + 1;
        while (!at[end]) ++end;
        ASSERT_EQ(clusterEnd(s, k), end) << "case " << n << " at " << k;
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::term
