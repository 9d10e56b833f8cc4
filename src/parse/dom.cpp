#include "parse/dom.h"

#include <gumbo.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvan::parse {
namespace {

// Default parser options, except that parse errors are not recorded: gumbo copies the stack of
// open elements into every error, which costs quadratic time and memory on deeply nested
// markup. The tree is the same either way.
GumboOptions parserOptions() {
  GumboOptions opts = kGumboDefaultOptions;
  opts.max_errors = 0;
  return opts;
}

struct GumboParse {
  GumboOptions opts;
  GumboOutput* out = nullptr;
  GumboParse(GumboOptions o, std::string_view body) : opts(o) {
    out = gumbo_parse_with_options(&opts, body.data(), body.size());
  }
  ~GumboParse() {
    if (out) gumbo_destroy_output(&opts, out);
  }
  GumboParse(const GumboParse&) = delete;
  GumboParse& operator=(const GumboParse&) = delete;
};

bool hasUpperASCII(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

void lowerASCII(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The tag name as written in the source ("<Foo-Bar x>" gives "Foo-Bar").
std::string_view originalTagName(const GumboStringPiece& src) {
  std::string_view t(src.data ? src.data : "", src.data ? src.length : 0);
  if (!t.empty() && t.front() == '<') t.remove_prefix(1);
  if (!t.empty() && t.front() == '/') t.remove_prefix(1);
  std::size_t n = 0;
  while (n < t.size()) {
    const char c = t[n];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>') break;
    ++n;
  }
  return t.substr(0, n);
}

const GumboVector* childVector(const GumboNode* g) {
  switch (g->type) {
    case GUMBO_NODE_DOCUMENT:
      return &g->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &g->v.element.children;
    default:
      return nullptr;
  }
}

bool isElement(const GumboNode* g) { return g->type == GUMBO_NODE_ELEMENT || g->type == GUMBO_NODE_TEMPLATE; }

std::string_view cstr(const char* s) { return s ? std::string_view(s) : std::string_view(); }

void destroyParse(void* p) {
  // The readers' options differ from the defaults only in error recording, not in memory.
  gumbo_destroy_output(&kGumboDefaultOptions, static_cast<GumboOutput*>(p));
}

// Built in two passes over the parser's tree: one to size the node and attribute arrays
// exactly (so addresses stay fixed), one to link the nodes in document order.
struct DocumentBuilder {
  std::vector<Node>& nodes;
  std::vector<Attribute>& attrs;
  std::deque<std::string>& names;
  std::vector<Node*> lastChild;  // by node index, for appending children in order

  // A name in lower case, copied only when the parser kept upper-case letters.
  std::string_view lower(std::string_view name) {
    if (!hasUpperASCII(name)) return name;
    std::string& copy = names.emplace_back(name);
    lowerASCII(copy);
    return copy;
  }

  std::size_t append(std::size_t parent) {
    nodes.emplace_back();
    lastChild.push_back(nullptr);
    const std::size_t idx = nodes.size() - 1;
    Node& n = nodes[idx];
    Node& p = nodes[parent];
    n.parent = &p;
    if (lastChild[parent]) {
      lastChild[parent]->nextSibling = &n;
    } else {
      p.firstChild = &n;
    }
    lastChild[parent] = &n;
    return idx;
  }

  void fill(Node& n, const GumboNode* g) {
    if (isElement(g)) {
      const GumboElement& e = g->v.element;
      n.kind = NodeKind::Element;
      if (e.tag != GUMBO_TAG_UNKNOWN) {
        n.data = lower(cstr(gumbo_normalized_tagname(e.tag)));
      } else {
        // The source name points into the page body, which the document does not keep.
        std::string& name = names.emplace_back(originalTagName(e.original_tag));
        lowerASCII(name);
        n.data = name;
      }
      const std::size_t first = attrs.size();
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        attrs.push_back(Attribute{lower(cstr(a->name)), cstr(a->value)});
      }
      n.attrs = std::span<const Attribute>(attrs.data() + first, e.attributes.length);
    } else if (g->type == GUMBO_NODE_COMMENT) {
      n.kind = NodeKind::Comment;
      n.data = cstr(g->v.text.text);
    } else if (g->type != GUMBO_NODE_DOCUMENT) {  // text, white space and CDATA are all text here
      n.kind = NodeKind::Text;
      n.data = cstr(g->v.text.text);
    }
  }
};

}  // namespace

Document Document::parse(std::string_view body) {
  Document doc;
  GumboOptions opts = parserOptions();
  doc.parsed_ = {gumbo_parse_with_options(&opts, body.data(), body.size()), destroyParse};
  const auto* out = static_cast<const GumboOutput*>(doc.parsed_.get());
  if (!out || !out->document) {
    doc.nodes_.emplace_back();  // the document node alone
    return doc;
  }

  std::size_t nodeCount = 2;  // the document node and a doctype
  std::size_t attrCount = 0;
  std::vector<const GumboNode*> pending = {out->document};
  while (!pending.empty()) {
    const GumboNode* g = pending.back();
    pending.pop_back();
    if (isElement(g)) attrCount += g->v.element.attributes.length;
    if (const GumboVector* kids = childVector(g)) {
      nodeCount += kids->length;
      for (unsigned i = 0; i < kids->length; ++i) pending.push_back(static_cast<const GumboNode*>(kids->data[i]));
    }
  }
  doc.nodes_.reserve(nodeCount);
  doc.attrs_.reserve(attrCount);
  DocumentBuilder b{doc.nodes_, doc.attrs_, doc.names_, {}};
  b.lastChild.reserve(nodeCount);
  doc.nodes_.emplace_back();
  b.lastChild.push_back(nullptr);

  const GumboDocument& gd = out->document->v.document;
  if (gd.has_doctype) {
    Node& dt = doc.nodes_[b.append(0)];
    dt.kind = NodeKind::Doctype;
    dt.data = b.lower(cstr(gd.name));
  }

  // Iterative pre-order copy; each entry says which node the parser's node is appended to.
  struct Entry {
    const GumboNode* g;
    std::size_t parent;
    int parentDepth;
  };
  std::vector<Entry> stack;
  const auto pushChildren = [&](const GumboNode* g, std::size_t parent, int depth) {
    const GumboVector* kids = childVector(g);
    if (!kids) return;
    for (unsigned i = kids->length; i-- > 0;)
      stack.push_back({static_cast<const GumboNode*>(kids->data[i]), parent, depth});
  };
  pushChildren(out->document, 0, 0);
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    const std::size_t idx = b.append(e.parent);
    b.fill(doc.nodes_[idx], e.g);
    const int depth = e.parentDepth + 1;
    if (depth < kMaxDepth) {
      pushChildren(e.g, idx, depth);
    } else {
      pushChildren(e.g, e.parent, e.parentDepth);
    }
  }
  return doc;
}

std::string decodeEntities(std::string_view s) {
  if (s.find_first_of(std::string_view("&\r\0", 3)) == std::string_view::npos) return std::string(s);
  // A textarea's content is character data with references: exactly the decoding wanted, and
  // markup inside stays literal text.
  GumboOptions opts = parserOptions();
  opts.fragment_context = GUMBO_TAG_TEXTAREA;
  GumboParse parsed(opts, s);
  std::string out;
  if (!parsed.out || !parsed.out->root) return out;
  const GumboVector* kids = childVector(parsed.out->root);
  for (unsigned i = 0; kids && i < kids->length; ++i) {
    const auto* g = static_cast<const GumboNode*>(kids->data[i]);
    if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEMPLATE && g->type != GUMBO_NODE_DOCUMENT &&
        g->type != GUMBO_NODE_COMMENT && g->v.text.text)
      out += g->v.text.text;
  }
  return out;
}

}  // namespace quorvan::parse
