#pragma once
// Grapheme clusters: what a reader takes for one character. A base with its combining marks,
// variation selectors and skin-tone modifier, a zero-width-joiner sequence of emoji, a flag
// (a pair of regional indicators) and a CR LF pair are one cluster each, by Unicode's rules for
// extended grapheme clusters.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvan::term {

// Finds the cluster boundaries of code points fed to it in order.
class ClusterBreaks {
 public:
  // Whether a cluster ends before cp; true for the first code point fed.
  bool before(char32_t cp);

 private:
  bool started_ = false;
  char32_t prev_ = 0;
  std::int32_t state_ = 0;
};

// The index just after the cluster that begins at pos, pos being a boundary (the length when
// pos is at or past the end).
std::size_t clusterEnd(std::u32string_view s, std::size_t pos);
// The boundary at or before pos: pos itself when a cluster begins there (or pos is the
// length), else the start of the cluster that holds s[pos].
std::size_t clusterStart(std::u32string_view s, std::size_t pos);

}  // namespace quorvan::term
