#pragma once
// The check every page passes before the HTML parser sees it. The parser's tree construction
// scans its stack of open elements for many tags, so a page nested tens of thousands of levels
// deep costs it time that grows with the square of the nesting (minutes for 500 KB of <div>)
// and builds a tree that only recursion can free. The check follows the tree construction
// rules closely enough to know, for any body, an upper estimate of the nesting the parser
// will reach, of the steps its scans will take and of the nodes it will make; a page beyond
// the limits is refused before parsing. Tags that the rules close by themselves (<p>, <li>,
// <td>, <option> and the like) do not count as nesting. The check is linear in the body plus
// the steps it counts, which the limit bounds too.
#include <cstdint>
#include <string_view>

#include "core/error.h"

namespace quorvan::parse {

struct MarkupLimits {
  std::int64_t maxDepth = 4096;            // open elements at once; real pages stay below 100
  std::uint64_t maxWork = 16'000'000;      // stack and list steps of the tree construction
  std::uint64_t maxNodes = 500'000;        // elements, text runs and comments
  std::uint64_t maxAttributes = 500'000;
};

struct MarkupCheck {
  Status status;  // an error that says why the page is refused
  std::int64_t depth = 0;    // deepest nesting reached
  std::uint64_t work = 0;    // steps counted
  std::uint64_t nodes = 0;
  std::uint64_t attributes = 0;
};

inline constexpr std::string_view kTooDeepMessage = "页面嵌套过深，无法读取";
inline constexpr std::string_view kTooComplexMessage = "页面结构过于复杂，无法读取";
inline constexpr std::string_view kTooLargeMessage = "页面元素过多，无法读取";

MarkupCheck checkMarkup(std::string_view body, const MarkupLimits& limits = {});

}  // namespace quorvan::parse
