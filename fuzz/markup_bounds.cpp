// Fuzz target: the markup check against the HTML parser on the same page. The check promises a
// bound on what the parser does; for every page it lets through, the parser's real run (read
// from the tree it returns: each element's start and end position gives the time it spent on
// the stack of open elements) stays within that bound:
// - the parser cut the page as the check did: each element made from a start tag starts at a
//   start tag the check read, each comment is a comment of the check, and the text of each raw
//   text element (<script>, <style>, <textarea> ...) is a raw text of the check and the other
//   way round, so that nothing the parser reads as markup was hidden from the check;
// - the elements open after each start tag, never more than the check's stack after it, and
//   never more at any time than the check's depth;
// - the stack the parser kept open across each tag it read, summed, never more than the check's
//   work; the nodes and attributes of the tree, never more than the check's counts.
#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "oracle.h"
#include "parse/markup_check.h"
#include "parse/parse_arena.h"
#include "targets.h"

namespace quorvan::fuzz {
namespace {

bool rawTextTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME: case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TITLE: case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

struct Run {
  std::vector<std::pair<std::size_t, std::size_t>> open;  // [start, end) on the stack
  std::set<std::size_t> startTags;                        // start tags elements were made from
  std::set<std::size_t> tagEvents;                        // and the end tags that ended them
  std::set<std::size_t> comments;
  std::set<std::pair<std::size_t, std::size_t>> rawTexts;
  std::uint64_t nodes = 0;
  std::uint64_t attributes = 0;
  bool frameset = false;  // a frameset removes the body and all it held from the tree
};

void collect(const GumboOutput& out, std::string_view body, Run& run) {
  // A token's text as the parser keeps it begins after any "</>" before it (the tokenizer drops
  // those without starting a new token).
  const auto offset = [&](const char* p) {
    std::size_t at = static_cast<std::size_t>(p - body.data());
    while (body.substr(at, 3) == "</>") at += 3;
    return at;
  };
  std::vector<const GumboNode*> todo{out.document};
  while (!todo.empty()) {
    const GumboNode* g = todo.back();
    todo.pop_back();
    if (g != out.document) ++run.nodes;
    const GumboVector* kids = nullptr;
    switch (g->type) {
      case GUMBO_NODE_DOCUMENT:
        kids = &g->v.document.children;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = g->v.element;
        kids = &e.children;
        run.attributes += e.attributes.length;
        if (e.tag == GUMBO_TAG_FRAMESET && e.tag_namespace == GUMBO_NAMESPACE_HTML) run.frameset = true;
        // A clone keeps the position of the element it copies, not of the token that made it:
        // its time on the stack is unknown and not counted.
        const bool clone =
            g->parse_flags & (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED);
        const std::size_t start = e.start_pos.offset;
        const std::size_t end = e.end_pos.offset;
        if (end > start && !clone) run.open.emplace_back(start, end);  // (0 when it left the stack unpopped)
        if (e.original_tag.length > 0) {
          const std::size_t at = offset(e.original_tag.data);
          run.startTags.insert(at);
          run.tagEvents.insert(at);
          if (e.tag_namespace == GUMBO_NAMESPACE_HTML && rawTextTag(e.tag))
            run.rawTexts.emplace(static_cast<std::size_t>(e.original_tag.data + e.original_tag.length - body.data()),
                                 end > start ? end : body.size());
        }
        if (e.original_end_tag.length > 0) run.tagEvents.insert(offset(e.original_end_tag.data));
        break;
      }
      case GUMBO_NODE_COMMENT:
        run.comments.insert(offset(g->v.text.original_text.data));
        break;
      default:
        break;
    }
    for (unsigned i = 0; kids && i < kids->length; ++i) todo.push_back(static_cast<const GumboNode*>(kids->data[i]));
  }
}

// How many intervals hold x: started at or before it (or strictly before) and not yet ended.
struct Sweep {
  std::vector<std::size_t> starts, ends;
  explicit Sweep(const std::vector<std::pair<std::size_t, std::size_t>>& open) {
    for (const auto& [s, e] : open) {
      starts.push_back(s);
      ends.push_back(e);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
  }
  std::uint64_t at(std::size_t x, bool strict) const {
    const auto begun = strict ? std::lower_bound(starts.begin(), starts.end(), x) : std::upper_bound(starts.begin(), starts.end(), x);
    const auto over = strict ? std::upper_bound(ends.begin(), ends.end(), x) : std::upper_bound(ends.begin(), ends.end(), x);
    return static_cast<std::uint64_t>(begun - starts.begin()) - static_cast<std::uint64_t>(over - ends.begin());
  }
};

void fail(const char* promise, std::uint64_t parser, std::uint64_t check) {
  std::fprintf(stderr, "parser %llu, check %llu\n", static_cast<unsigned long long>(parser), static_cast<unsigned long long>(check));
  fuzz::check(false, promise);
}

}  // namespace

int markupBounds(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = text(data, size);
  parse::MarkupTrace trace;
  const parse::MarkupCheck c = parse::checkMarkup(body, {}, &trace);
  if (!c.status) return 0;  // refused: the parser never sees it

  // The parser's memory comes from an arena, as in the client (the parser leaks a little on some
  // pages, which the arena takes back with the rest).
  parse::ParseArena arena(64 * 1024, std::size_t{1} << 30);
  GumboOptions opts = kGumboDefaultOptions;
  opts.max_errors = 0;
  opts.userdata = &arena;
  opts.allocator = [](void* a, std::size_t n) { return static_cast<parse::ParseArena*>(a)->allocate(n); };
  opts.deallocator = [](void* a, void* p) { static_cast<parse::ParseArena*>(a)->release(p); };
  const GumboOutput* out = gumbo_parse_with_options(&opts, body.data(), body.size());
  check(out != nullptr, "the parser reads every page the check lets through");
  Run run;
  collect(*out, body, run);

  const std::set<std::size_t> checkStarts(trace.startTags.begin(), trace.startTags.end());
  for (std::size_t at : run.startTags)
    if (!checkStarts.contains(at)) fail("every element the parser made from a tag was a tag to the check", at, 0);
  std::set<std::size_t> checkComments;
  for (const auto& [s, e] : trace.comments) checkComments.insert(s);
  for (std::size_t at : run.comments)
    if (!checkComments.contains(at)) fail("every comment of the parser was a comment to the check", at, 0);
  const std::set<std::pair<std::size_t, std::size_t>> checkRaw(trace.rawTexts.begin(), trace.rawTexts.end());
  for (const auto& span : run.rawTexts)
    if (!checkRaw.contains(span)) fail("every raw text of the parser was raw text to the check", span.first, span.second);
  if (!run.frameset) {
    for (const auto& [s, e] : trace.comments)
      if (!run.comments.contains(s)) fail("every comment of the check was a comment to the parser", s, e);
    for (const auto& span : trace.rawTexts)
      if (!run.rawTexts.contains(span)) fail("every raw text of the check was raw text to the parser", span.first, span.second);
  }

  const Sweep sweep(run.open);
  for (std::size_t k = 0; k < trace.startTags.size(); ++k) {
    const std::uint64_t open = sweep.at(trace.startTags[k], false);
    if (open > static_cast<std::uint64_t>(trace.depthAfter[k])) fail("after each start tag, the parser's stack is no deeper than the check's", open, trace.depthAfter[k]);
  }
  std::uint64_t depth = 0;
  for (const auto& [s, e] : run.open) depth = std::max(depth, sweep.at(s, false));
  if (depth > static_cast<std::uint64_t>(c.depth)) fail("the parser's stack stays within the check's depth", depth, c.depth);
  std::uint64_t work = 0;
  for (std::size_t at : run.tagEvents) work += sweep.at(at, true);
  if (work > c.work) fail("the parser's scans stay within the check's work", work, c.work);
  if (run.nodes > c.nodes) fail("the parser's nodes stay within the check's count", run.nodes, c.nodes);
  if (run.attributes > c.attributes) fail("the parser's attributes stay within the check's count", run.attributes, c.attributes);
  return 0;
}

}  // namespace quorvan::fuzz
