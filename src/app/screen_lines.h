#pragma once
// The content lines of one frame as views: the topic view points into its cache instead of
// copying thousands of lines per frame; the other views own the lines they built.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::app {

struct ScreenLines {
  std::vector<std::string> owned;       // lines built for this frame only
  std::vector<std::string_view> lines;  // every line in order, into owned or a longer-lived store

  std::size_t size() const { return lines.size(); }
  std::string_view operator[](std::size_t i) const { return lines[i]; }
};

}  // namespace quorvan::app
