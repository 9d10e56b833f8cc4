#include "parse/dom.h"

#include <gumbo.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/ascii_case.h"
#include "parse/dom_direct.h"
#include "parse/markup_check.h"
#include "parse/parse_arena.h"
#include "parse/parse_watch.h"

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

// The parser takes its memory from the page's arena. When the arena's limit is reached (a
// page that makes far more nodes than the markup check expected), or the watch says the parse
// must end (stopped, or out of time), the allocator leaves the parser by siglongjmp (so does
// the watch's timer): everything it made is in the arena, which goes away as a whole.
struct ParserMemory {
  ParseArena* arena = nullptr;
  ParseWatch* watch = nullptr;
  sigjmp_buf exhausted;
  int ended = 0;  // 1: out of memory, 2: the watch, 3: the parser's own assert
};

// The parser asserts on states it does not expect, and an assert ends the program. The markup
// check refuses every page known to lead it there; should another page do so, its abort() ends
// the parse instead (POSIX lets a SIGABRT handler that does not return keep the process going,
// and the C library's assert frees what it took before it aborts): the handler leaves to the
// caller as the watch's timer does, past the parser's frames only. Only the thread that runs
// the parse is taken back; an abort elsewhere ends the program as ever.
std::atomic<ParserMemory*> parsing{nullptr};
std::atomic<pid_t> parsingThread{0};

void onParserAbort(int) {
  ParserMemory* m = parsing.load(std::memory_order_relaxed);
  if (m && parsingThread.load(std::memory_order_relaxed) == gettid()) siglongjmp(m->exhausted, 3);
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

class AbortGuard {
 public:
  explicit AbortGuard(ParserMemory& m) {
    struct sigaction sa {};
    sa.sa_handler = onParserAbort;
    sigemptyset(&sa.sa_mask);
    parsingThread.store(gettid(), std::memory_order_relaxed);
    parsing.store(&m, std::memory_order_relaxed);
    armed_ = sigaction(SIGABRT, &sa, &previous_) == 0;
  }
  ~AbortGuard() {
    if (armed_) sigaction(SIGABRT, &previous_, nullptr);
    parsing.store(nullptr, std::memory_order_relaxed);
  }
  AbortGuard(const AbortGuard&) = delete;
  AbortGuard& operator=(const AbortGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool armed_ = false;
};

void* parserAllocate(void* user, std::size_t n) {
  auto* m = static_cast<ParserMemory*>(user);
  ParseWatch* w = m->watch;
  if (!w) {
    void* p = m->arena->allocate(n);
    if (!p) siglongjmp(m->exhausted, 1);
    return p;
  }
  w->hold();
  void* p = m->arena->allocate(n);
  const bool due = w->due();
  w->release();
  if (due || w->late()) siglongjmp(m->exhausted, 2);
  if (!p) siglongjmp(m->exhausted, 1);
  return p;
}

void parserFree(void* user, void* p) { static_cast<ParserMemory*>(user)->arena->release(p); }

// Out of line and without objects to destroy between the jump and its target, so that the
// jump skips only parser frames.
[[gnu::noinline]] GumboOutput* parseOrLeave(ParserMemory& memory, const GumboOptions& opts, std::string_view body) {
  if (const int why = sigsetjmp(memory.exhausted, 1); why != 0) {
    if (memory.watch) memory.watch->disarm();
    memory.ended = why;
    return nullptr;
  }
  if (memory.watch) memory.watch->arm(&memory.exhausted);
  GumboOutput* out = gumbo_parse_with_options(&opts, body.data(), body.size());
  if (memory.watch) memory.watch->disarm();
  return out;
}

GumboOutput* runParser(ParserMemory& memory, const GumboOptions& opts, std::string_view body) {
  const AbortGuard guard(memory);
  return parseOrLeave(memory, opts, body);
}

// The arena a page takes, from the markup check's counts: per node and attribute what the
// parser and the document take (measured on topic and list pages, and on text), and the text
// copied with its growing buffers. Blocks are mapped as they are first made, so a close
// estimate keeps the resident memory close to what the page needs.
std::size_t expectedBytes(const MarkupCheck& c, std::size_t bodySize) {
  return 64 * 1024 + bodySize / 2 * 7 + c.nodes * 195 + c.attributes * 130;
}

// The arena of the direct builder: its nodes and attributes, and at most the body's bytes of
// text (references only shorten it) in one piece per node, rounded up to 8 bytes. The arena's
// first block is mapped whole, so the estimate is kept close. When the texts may point into
// the body, only those with references or upper-case keys are copied: an eighth of the body
// covers them on the site's pages, and a page with more takes further blocks as it needs them.
std::size_t directBytes(const MarkupCheck& c, std::size_t bodySize, bool inBody) {
  return 16 * 1024 + (inBody ? bodySize / 8 : bodySize) + (c.nodes + 4) * (sizeof(Node) + 8) +
         c.attributes * sizeof(Attribute);
}

// Built in one pass over the parser's tree, in document order, each node taken from the arena.
struct DocumentBuilder {
  ParseArena& arena;
  bool full = false;  // the arena refused memory

  Node* newNode() {
    void* p = arena.allocate(sizeof(Node));
    if (!p) {
      full = true;
      return nullptr;
    }
    return new (p) Node();
  }

  // A copy of s in lower case, in the arena; s itself when it has no upper-case letter.
  std::string_view lower(std::string_view name) {
    if (!hasUpperASCII(name)) return name;
    return lowerCopy(name);
  }

  std::string_view lowerCopy(std::string_view name) {
    char* p = static_cast<char*>(arena.allocate(name.size()));
    if (!p) {
      full = true;
      return {};
    }
    for (std::size_t i = 0; i < name.size(); ++i) p[i] = lowerASCII(name[i]);
    return {p, name.size()};
  }

  void fill(Node& n, const GumboNode* g) {
    if (isElement(g)) {
      const GumboElement& e = g->v.element;
      n.kind = NodeKind::Element;
      if (e.tag != GUMBO_TAG_UNKNOWN) {
        n.data = lower(cstr(gumbo_normalized_tagname(e.tag)));
      } else {
        // The source name points into the page body, which the document does not keep.
        n.data = lowerCopy(originalTagName(e.original_tag));
      }
      if (e.attributes.length == 0) return;
      auto* attrs = arena.allocateArray<Attribute>(e.attributes.length);
      if (!attrs) {
        full = true;
        return;
      }
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        new (&attrs[i]) Attribute{lower(cstr(a->name)), cstr(a->value)};
      }
      n.attrs = std::span<const Attribute>(attrs, e.attributes.length);
    } else if (g->type == GUMBO_NODE_COMMENT) {
      n.kind = NodeKind::Comment;
      n.data = cstr(g->v.text.text);
    } else if (g->type != GUMBO_NODE_DOCUMENT) {  // text, white space and CDATA are all text here
      n.kind = NodeKind::Text;
      n.data = cstr(g->v.text.text);
    }
  }

  // The open ancestors of the node being added, each with its last child so far.
  struct Open {
    Node* node;
    Node* last;
  };
  std::vector<Open> path;

  void append(std::size_t parentDepth, Node& n) {
    path.resize(parentDepth + 1);
    Open& p = path[parentDepth];
    n.parent = p.node;
    if (p.last) {
      p.last->nextSibling = &n;
    } else {
      p.node->firstChild = &n;
    }
    p.last = &n;
  }

  const Node* build(const GumboOutput& out) {
    Node* root = newNode();
    if (!root) return nullptr;
    path.push_back({root, nullptr});
    const GumboDocument& gd = out.document->v.document;
    if (gd.has_doctype) {
      Node* dt = newNode();
      if (!dt) return nullptr;
      dt->kind = NodeKind::Doctype;
      dt->data = lower(cstr(gd.name));
      append(0, *dt);
    }

    // Iterative pre-order copy; each entry says at which depth its parent is open.
    struct Entry {
      const GumboNode* g;
      std::size_t parentDepth;
    };
    std::vector<Entry> stack;
    const auto pushChildren = [&](const GumboNode* g, std::size_t parentDepth) {
      const GumboVector* kids = childVector(g);
      if (!kids) return;
      for (unsigned i = kids->length; i-- > 0;)
        stack.push_back({static_cast<const GumboNode*>(kids->data[i]), parentDepth});
    };
    pushChildren(out.document, 0);
    while (!stack.empty() && !full) {
      const Entry e = stack.back();
      stack.pop_back();
      Node* n = newNode();
      if (!n) break;
      append(e.parentDepth, *n);
      fill(*n, e.g);
      const std::size_t depth = e.parentDepth + 1;
      if (depth < static_cast<std::size_t>(Document::kMaxDepth)) {
        path.push_back({n, nullptr});
        pushChildren(e.g, depth);
      } else {
        pushChildren(e.g, e.parentDepth);
      }
    }
    return full ? nullptr : root;
  }
};

}  // namespace

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() {
  // A large page's memory goes back to the system with the document, instead of staying in the
  // heap at the size of the largest page read so far (the heap keeps freed memory for reuse).
  if (arena_ && arena_->mapped() >= kGiveBackBytes) {
    arena_.reset();
    malloc_trim(0);
  }
}

const Node& Document::emptyRoot() {
  static const Node root;
  return root;
}

Document Document::parse(std::string_view body) { return parse(body, MarkupLimits{}, 0); }

Document Document::parse(std::string_view body, const MarkupLimits& limits, std::size_t memoryLimit, Builder builder,
                         Texts texts) {
  const MarkupCheck check = checkMarkup(body, limits);
  if (!check.status) {
    Document doc;
    doc.status_ = check.status;
    return doc;
  }
  return build(body, check, memoryLimit, nullptr, builder, texts);
}

Document Document::parse(std::string_view body, const MarkupCheck& check, ParseWatch* watch, Builder builder,
                         Texts texts) {
  return build(body, check, 0, watch, builder, texts);
}

Document Document::build(std::string_view body, const MarkupCheck& check, std::size_t memoryLimit, ParseWatch* watch,
                         Builder builder, Texts texts) {
  Document doc;
  if (builder == Builder::any) {
    // Plain pages are built directly (dom_direct.h), in time linear in the page; the watch's
    // stop keys and time limit end it as they end the parser. The others go to the parser below.
    const bool inBody = texts == Texts::inBody;
    const std::size_t estimate = directBytes(check, body.size(), inBody);
    const std::size_t limit = memoryLimit ? memoryLimit : 2 * directBytes(check, body.size(), false) + 16 * 1024 * 1024;
    auto arena = std::make_unique<ParseArena>(std::min(estimate, limit), limit);
    const DirectTree tree = buildDirectTree(body, *arena, watch, inBody);
    if (tree.ended) {
      doc.status_ = std::unexpected(watch->reason());
      return doc;
    }
    if (tree.root) {
      doc.root_ = tree.root;
      doc.arena_ = std::move(arena);
      return doc;
    }
    if (tree.outOfMemory) {
      doc.status_ = fail(std::string(kTooLargeMessage));
      return doc;
    }
  }
  const std::size_t expected = expectedBytes(check, body.size());
  if (memoryLimit == 0) memoryLimit = 2 * expected + 16 * 1024 * 1024;
  auto arena = std::make_unique<ParseArena>(std::min(expected, memoryLimit), memoryLimit);
  ParserMemory memory;
  memory.arena = arena.get();
  memory.watch = watch;
  GumboOptions opts = parserOptions();
  opts.allocator = parserAllocate;
  opts.deallocator = parserFree;
  opts.userdata = &memory;
  const GumboOutput* out = runParser(memory, opts, body);
  if (out && out->document) {
    DocumentBuilder b{*arena, false, {}};
    doc.root_ = b.build(*out);
  }
  if (!doc.root_) {
    switch (memory.ended) {
      case 2: doc.status_ = std::unexpected(watch->reason()); break;
      case 3: doc.status_ = fail(std::string(kTooComplexMessage)); break;  // the parser lost its way
      default: doc.status_ = fail(std::string(kTooLargeMessage)); break;
    }
    return doc;
  }
  doc.arena_ = std::move(arena);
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
