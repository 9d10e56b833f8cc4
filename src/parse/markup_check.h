#pragma once
// The check every page passes before the HTML parser sees it. The parser's tree construction
// scans its stack of open elements for many tags (and, with a formatting element open, for
// every character of text), so a page nested thousands of levels deep costs it time that grows
// with the square of the nesting (minutes for 500 KB of <div>) and builds a tree that only
// recursion can free. The check runs the parser's tree construction on a model that keeps only
// what steers it (the stack of open elements, the list of active formatting elements, the
// insertion modes and their flags, never the tree) and cuts the page into tokens as the
// parser's tokenizer does, so it sees what the parser will see, with a raw text element's
// content, a comment or a CDATA section ending where the tokenizer ends it. It counts the
// nesting the parser reaches, the steps its scans take and the nodes it makes; a page beyond
// the limits is refused before parsing. Where the check cannot be sure of the parser's choice
// (an attribute value that a character reference would change and that steers the tree
// construction, the doctype's quirks), it takes the reading that is deeper or it refuses the
// page. The check's own work is linear in the page plus the steps it counts, which the limits
// bound too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace quorvan::parse {

struct MarkupLimits {
  std::int64_t maxDepth = 4096;          // open elements at once; real pages stay below 100
  std::uint64_t maxWork = 500'000'000;   // the parser's steps, weighed (about half a second)
  std::uint64_t maxSteps = 64'000'000;   // steps of the check itself
  std::uint64_t maxNodes = 500'000;      // elements, text runs and comments
  std::uint64_t maxAttributes = 500'000;
};

struct MarkupCheck {
  Status status;  // an error that says why the page is refused
  std::int64_t depth = 0;    // deepest nesting reached
  std::uint64_t work = 0;    // the parser's steps counted, weighed by their cost
  std::uint64_t steps = 0;   // the check's own steps
  std::uint64_t nodes = 0;
  std::uint64_t attributes = 0;
};

// Where the check cut the page, for tests that compare it with the parser's tree: the offset
// of every start tag's "<" and the depth of the stack after it, and the spans of comments and
// of raw text elements' text ([begin, end) offsets).
struct MarkupTrace {
  std::vector<std::size_t> startTags;
  std::vector<std::int64_t> depthAfter;
  std::vector<std::pair<std::size_t, std::size_t>> comments;
  std::vector<std::pair<std::size_t, std::size_t>> rawTexts;
};

inline constexpr std::string_view kTooDeepMessage = "页面嵌套过深，无法读取";
inline constexpr std::string_view kTooComplexMessage = "页面结构过于复杂，无法读取";
inline constexpr std::string_view kTooLargeMessage = "页面元素过多，无法读取";

MarkupCheck checkMarkup(std::string_view body, const MarkupLimits& limits = {}, MarkupTrace* trace = nullptr);

}  // namespace quorvan::parse
