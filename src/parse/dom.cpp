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

void lowerASCII(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The tag name as written in the source ("<Foo-Bar x>" gives "foo-bar").
std::string originalTagName(const GumboStringPiece& src) {
  std::string_view t(src.data ? src.data : "", src.data ? src.length : 0);
  if (!t.empty() && t.front() == '<') t.remove_prefix(1);
  if (!t.empty() && t.front() == '/') t.remove_prefix(1);
  std::size_t n = 0;
  while (n < t.size()) {
    const char c = t[n];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>') break;
    ++n;
  }
  std::string name(t.substr(0, n));
  lowerASCII(name);
  return name;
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

void fillNode(Node& n, const GumboNode* g) {
  switch (g->type) {
    case GUMBO_NODE_DOCUMENT:
      n.kind = NodeKind::Document;
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& e = g->v.element;
      n.kind = NodeKind::Element;
      if (e.tag != GUMBO_TAG_UNKNOWN) {
        n.data = gumbo_normalized_tagname(e.tag);
      } else {
        n.data = originalTagName(e.original_tag);
      }
      lowerASCII(n.data);
      n.attrs.reserve(e.attributes.length);
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        Attribute& out = n.attrs.emplace_back(Attribute{a->name ? a->name : "", a->value ? a->value : ""});
        lowerASCII(out.key);
      }
      break;
    }
    case GUMBO_NODE_COMMENT:
      n.kind = NodeKind::Comment;
      n.data = g->v.text.text ? g->v.text.text : "";
      break;
    default:  // text, white space and CDATA are all plain text here
      n.kind = NodeKind::Text;
      n.data = g->v.text.text ? g->v.text.text : "";
      break;
  }
}

struct Builder {
  std::deque<Node>& nodes;
  std::vector<Node*> lastChild;  // by node index, for appending children in order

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
};

}  // namespace

Document Document::parse(std::string_view body) {
  Document doc;
  doc.nodes_.emplace_back();  // the document node, also when gumbo gives nothing
  GumboParse parsed(parserOptions(), body);
  if (!parsed.out || !parsed.out->document) return doc;

  Builder b{doc.nodes_, {nullptr}};
  const GumboDocument& gd = parsed.out->document->v.document;
  if (gd.has_doctype) {
    Node& dt = doc.nodes_[b.append(0)];
    dt.kind = NodeKind::Doctype;
    dt.data = gd.name ? gd.name : "";
    lowerASCII(dt.data);
  }

  // Iterative pre-order copy; each entry says which node the gumbo node is appended to.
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
  pushChildren(parsed.out->document, 0, 0);
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    const std::size_t idx = b.append(e.parent);
    fillNode(doc.nodes_[idx], e.g);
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
