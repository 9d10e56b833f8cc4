#pragma once
// The document tree of a parsed page and the helpers every page reader walks it with.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/time.h"

namespace quorvan::parse {

enum class NodeKind { Document, Element, Text, Comment, Doctype };

// Texts are views into storage owned by the Document the node belongs to.
struct Attribute {
  std::string_view key;    // lower case
  std::string_view value;  // character references decoded
};

struct Node {
  NodeKind kind = NodeKind::Document;
  std::string_view data;  // element: lower-case tag name; text: decoded text
  std::span<const Attribute> attrs;  // in source order
  const Node* parent = nullptr;
  const Node* firstChild = nullptr;
  const Node* nextSibling = nullptr;

  bool isElement(std::string_view tag) const { return kind == NodeKind::Element && data == tag; }
};

class ParseArena;
class ParseWatch;
struct MarkupLimits;
struct MarkupCheck;

// One parsed page; owns its nodes. Any byte string gives a tree, except a page that the
// markup check refuses (nested thousands of levels deep, or too large for the parser to read
// in bounded time and memory): it gives the document node alone, and status() says why.
// Elements nested deeper than kMaxDepth are attached to their ancestor at that depth (as
// browsers do), so the recursive renderers stay within a small stack on hostile pages.
// Plain pages are built straight into the document's nodes (dom_direct.h); the others are read
// by the HTML5 parser, whose tree and the document's nodes live in one arena that goes with the
// document (the node texts point into the parser's output instead of being copied).
class Document {
 public:
  static constexpr int kMaxDepth = 512;
  // A document whose arena reached this size gives the freed memory back to the system.
  static constexpr std::size_t kGiveBackBytes = 1024 * 1024;
  static Document parse(std::string_view body);
  // The same with other limits: those of the markup check, and the bytes the parser and the
  // document may take (0: twice the estimate from the check's counts, and 16 MiB).
  // builder: any (the direct builder of dom_direct.h where it can, else the HTML5 parser) or
  // the HTML5 parser alone.
  enum class Builder { any, html5Parser };
  // texts: copied (the document stands alone) or inBody (the body outlives the document, which
  // may then point into it instead of copying the texts the direct builder reads from it).
  enum class Texts { copied, inBody };
  static Document parse(std::string_view body, const MarkupLimits& limits, std::size_t memoryLimit,
                        Builder builder = Builder::any, Texts texts = Texts::copied);
  // A page that passed the markup check already (its counts size the arena), parsed under a
  // watch that may end the parser early (status() then gives the watch's reason).
  static Document parse(std::string_view body, const MarkupCheck& check, ParseWatch* watch,
                        Builder builder = Builder::any, Texts texts = Texts::copied);
  const Node& root() const { return root_ ? *root_ : emptyRoot(); }
  const Status& status() const { return status_; }

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

 private:
  Document();
  static Document build(std::string_view body, const MarkupCheck& check, std::size_t memoryLimit, ParseWatch* watch,
                        Builder builder, Texts texts);
  static const Node& emptyRoot();
  std::unique_ptr<ParseArena> arena_;
  const Node* root_ = nullptr;
  Status status_;
};

// The node after cur in document order (pre-order) within the subtree of root, or nullptr.
inline const Node* nextInSubtree(const Node& root, const Node* cur) {
  if (cur->firstChild) return cur->firstChild;
  while (cur && cur != &root && !cur->nextSibling) cur = cur->parent;
  if (!cur || cur == &root) return nullptr;
  return cur->nextSibling;
}

// Calls visit on every node of the subtree in document order (pre-order).
template <class F>
void walk(const Node& n, F&& visit) {
  for (const Node* cur = &n; cur; cur = nextInSubtree(n, cur)) visit(*cur);
}

std::string_view attr(const Node& n, std::string_view key);
bool hasAttr(const Node& n, std::string_view key);
bool hasClass(const Node& n, std::string_view cls);
std::string text(const Node& n);
void appendText(std::string& out, const Node& n);
std::string normalizeSpaces(std::string_view s);

// The first node of the subtree (n itself included) that passes test, or nullptr.
template <class F>
const Node* firstChild(const Node& n, F&& test) {
  for (const Node* cur = &n; cur; cur = nextInSubtree(n, cur))
    if (test(*cur)) return cur;
  return nullptr;
}

// All nodes below n (n excluded) that pass test, in document order.
template <class F>
std::vector<const Node*> children(const Node& n, F&& test) {
  std::vector<const Node*> out;
  for (const Node* c = n.firstChild; c; c = c->nextSibling)
    walk(*c, [&](const Node& x) {
      if (test(x)) out.push_back(&x);
    });
  return out;
}

std::int64_t atoi(std::string_view s);
std::string firstNumber(std::string_view s);
std::string normalizeSiteURL(std::string_view link);
std::string userIDFromHref(std::string_view href);
// The page readers' topic link, also used by the client for notification links. The link is
// parsed as a URL: the id is the leading digits of the path segment after "topic"
// (/topic/101-some-title gives 101), the floor is the "floor" query value, and a link that
// does not parse gives neither.
// The front end has its own topicRefFromURL (app/state.h), with other rules on purpose: it
// searches the text of whatever link an entry holds. This one reads links as pages give them.
struct TopicRef {
  std::string id;
  std::int64_t floor = 0;
  bool operator==(const TopicRef&) const = default;
};
TopicRef topicRefFromURL(std::string_view link);

// The timestamp rule: a whole decimal int64 of Unix seconds sets t (local zone); else t stays.
void applyTimestamp(core::Time& t, std::string_view value);
// The tags that end a line (rich text) or a word (plain text); every other tag is inline.
inline constexpr std::array<std::string_view, 20> blockTags = {
    "p",  "div", "li",         "ul",  "ol",    "h1", "h2",      "h3",      "h4",     "h5",
    "h6", "blockquote", "pre", "table", "tr", "section", "article", "header", "footer", "hr"};
bool isBlockTag(std::string_view tag);
// Decodes HTML character references in a text (through the HTML parser).
std::string decodeEntities(std::string_view s);

}  // namespace quorvan::parse
