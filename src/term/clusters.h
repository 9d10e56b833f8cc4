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
  // Whether a cluster ends before cp; true for the first code point fed. Inline for the common
  // case: the layout asks for every character it wraps.
  bool before(char32_t cp) {
    const char32_t prev = prev_;
    prev_ = cp;
    if (!started_) {
      started_ = true;
      return true;
    }
    if (plain(prev) && plain(cp)) {
      state_ = kPlainState;
      return true;
    }
    return byTheRules(prev, cp);
  }

 private:
  // Printable ASCII, the common Han block, the ideographic space and CJK punctuation before
  // the tone marks, and the full-width forms: between two of these a cluster always ends, and
  // the rules' state after one is that of any plain character. Most of what this client wraps
  // is made of them.
  static bool plain(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0xFF01 && c <= 0xFF60);
  }
  static constexpr std::int32_t kPlainState = 1;  // utf8proc's state after a character of class Other
  bool byTheRules(char32_t prev, char32_t cp);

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
