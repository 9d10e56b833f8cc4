#pragma once
// A direct tree builder for plain pages. Most pages the site sends are well-formed: elements
// closed in order, a small set of tags, a few character references. For such a page the HTML5
// tree construction rules come down to a stack of open elements, and this builder follows them
// straight into the document's nodes in one pass, several times faster than the full parser
// and with a fraction of its memory. The moment the page holds anything whose tree those few
// rules do not settle exactly (a table, a form, a misnested formatting element, an unknown
// character reference, a stray end tag, bytes that are not plain UTF-8, ...), the builder
// gives up and the page goes to the full HTML5 parser, so the tree is always the one that
// parser would build.
#include <string_view>

namespace quorvan::parse {

class ParseArena;
class ParseWatch;
struct Node;

struct DirectTree {
  const Node* root = nullptr;  // the document node; nullptr when the builder gave up
  bool outOfMemory = false;    // it gave up because the arena refused memory
  bool ended = false;          // it stopped because the watch said so
};

// The tree of body in arena, asking watch (when given) at every start tag whether to stop. On
// giving up, what it took from the arena is garbage. With inPage, the texts and attributes
// that the page holds as they are (no reference to decode, no upper-case key) point into body,
// which must then outlive the tree; without it, every text is copied into the arena.
DirectTree buildDirectTree(std::string_view body, ParseArena& arena, ParseWatch* watch = nullptr,
                           bool inPage = false);

}  // namespace quorvan::parse
