// The markup check: the parser's tree construction run on a model of its state, token by token,
// with the tokens cut as its tokenizer cuts them (markup_scan). Each insertion mode follows the
// parser's own rules (which differ from today's HTML standard in places: the adoption agency,
// end tags of unknown elements, the templates), kept to what they do to the stack of open
// elements, the list of active formatting elements and the modes. Every scan the parser makes
// is counted as work; the check's own loops are counted as steps.
#include "parse/markup_check.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <string>

#include "parse/markup_scan.h"

namespace quorvan::parse {
namespace {

using scan::Tag;

enum class Ns : std::uint8_t { html, svg, math };

enum class Mode : std::uint8_t {
  initial,
  beforeHtml,
  beforeHead,
  inHead,
  inHeadNoscript,
  afterHead,
  inBody,
  text,
  inTable,
  inTableText,
  inCaption,
  inColumnGroup,
  inTableBody,
  inRow,
  inCell,
  inSelect,
  inSelectInTable,
  inTemplate,
  afterBody,
  inFrameset,
  afterFrameset,
  afterAfterBody,
  afterAfterFrameset,
};

// What the tokenizer reads after a start tag that the tree construction inserted.
enum class Lex : std::uint8_t { data, rcdata, rawtext, script, plaintext };

enum class Kind : std::uint8_t { start, end, character, comment, doctype, eof };
enum class Ch : std::uint8_t { ws, nul, other };  // a character token: white space, NUL, any other

struct Token {
  Kind kind;
  const Tag* tag = nullptr;
  Ch ch = Ch::other;
  bool is(GumboTag t) const { return tag && tag->tag == t; }
  bool start(GumboTag t) const { return kind == Kind::start && tag->tag == t; }
  bool end(GumboTag t) const { return kind == Kind::end && tag->tag == t; }
};

// What the tree construction's tag sets say of an element, worked out once when it is made.
enum Kinds : std::uint8_t {
  kSpecial = 1,       // the parser's "special" elements
  kScope = 2,         // ends a scan for an element "in scope"
  kTableScope = 4,    // ends a scan "in table scope"
  kImplied = 8,       // closed by "generate implied end tags"
  kThorough = 16,     // and by the thorough kind
  kTablePart = 32,    // a target that foster parenting moves text and elements away from
};

struct Element {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  Ns ns = Ns::html;
  std::uint8_t kinds = 0;
  bool htmlPoint = false;  // an HTML integration point
  bool mathText = false;   // a MathML text integration point
  std::uint32_t id = 0;
  std::uint32_t attributes = 0;
  std::string_view name;  // from the tag's original text (foreign end tags are matched by it)

  bool html(GumboTag t) const { return ns == Ns::html && tag == t; }
  bool is(Kinds k) const { return (kinds & k) != 0; }
};

// An entry of the list of active formatting elements; id 0 is a marker.
struct Entry {
  std::uint32_t id = 0;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::uint64_t signature = 0;
  std::uint32_t attributes = 0;
  bool references = false;
  std::string_view name;
  bool marker() const { return id == 0; }
};

bool isHeading(GumboTag t) {
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 || t == GUMBO_TAG_H5 ||
         t == GUMBO_TAG_H6;
}

bool inSet(GumboTag t, std::initializer_list<GumboTag> set) { return std::find(set.begin(), set.end(), t) != set.end(); }

// The parser's "special" elements.
bool special(GumboTag tag, Ns ns) {
  const struct {
    GumboTag tag;
    Ns ns;
  } e{tag, ns};
  switch (e.ns) {
    case Ns::math:
      return inSet(e.tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});
    case Ns::svg:
      return e.tag == GUMBO_TAG_FOREIGNOBJECT || e.tag == GUMBO_TAG_DESC;
    case Ns::html:
      break;
  }
  switch (e.tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_APPLET: case GUMBO_TAG_AREA: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR: case GUMBO_TAG_BUTTON: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP: case GUMBO_TAG_MENUITEM: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_EMBED: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML: case GUMBO_TAG_IFRAME: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_LI: case GUMBO_TAG_LINK: case GUMBO_TAG_LISTING: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_MENU:
    case GUMBO_TAG_META: case GUMBO_TAG_NAV: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_OBJECT: case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PARAM: case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_SECTION: case GUMBO_TAG_SELECT: case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TR: case GUMBO_TAG_UL: case GUMBO_TAG_WBR: case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

// The elements that end a scan for an element "in scope".
bool scopeBoundary(GumboTag tag, Ns ns) {
  const struct {
    GumboTag tag;
    Ns ns;
  } e{tag, ns};
  switch (e.ns) {
    case Ns::math:
      return inSet(e.tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});
    case Ns::svg:
      return e.tag == GUMBO_TAG_FOREIGNOBJECT || e.tag == GUMBO_TAG_DESC || e.tag == GUMBO_TAG_TITLE;
    case Ns::html:
      return inSet(e.tag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                           GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  }
  return false;
}

bool tableBoundary(GumboTag tag, Ns ns) {
  return ns == Ns::html && (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE);
}

bool impliedEnd(GumboTag tag, Ns ns) {
  const struct {
    GumboTag tag;
    Ns ns;
  } e{tag, ns};
  return e.ns == Ns::html && inSet(e.tag, {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP,
                                           GUMBO_TAG_P, GUMBO_TAG_RP, GUMBO_TAG_RB, GUMBO_TAG_RT, GUMBO_TAG_RTC});
}

bool impliedEndThoroughly(GumboTag tag, Ns ns) {
  const struct {
    GumboTag tag;
    Ns ns;
  } e{tag, ns};
  return e.ns == Ns::html &&
         inSet(e.tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION,
                       GUMBO_TAG_OPTGROUP, GUMBO_TAG_P, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC, GUMBO_TAG_TBODY,
                       GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

bool tablePart(GumboTag tag, Ns ns) {
  const struct {
    GumboTag tag;
    Ns ns;
  } e{tag, ns};
  return e.ns == Ns::html &&
         inSet(e.tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

// The kinds of every tag in every namespace, in a table made on first use.
std::uint8_t kindsOf(GumboTag tag, Ns ns) {
  using Row = std::array<std::uint8_t, GUMBO_TAG_LAST + 1>;
  static const std::array<Row, 3> table = [] {
    std::array<Row, 3> t{};
    for (int n = 0; n < 3; ++n)
      for (int g = 0; g <= GUMBO_TAG_LAST; ++g) {
        const auto tg = static_cast<GumboTag>(g);
        const auto nn = static_cast<Ns>(n);
        t[n][g] = static_cast<std::uint8_t>((special(tg, nn) ? kSpecial : 0) | (scopeBoundary(tg, nn) ? kScope : 0) |
                                            (tableBoundary(tg, nn) ? kTableScope : 0) | (impliedEnd(tg, nn) ? kImplied : 0) |
                                            (impliedEndThoroughly(tg, nn) ? kThorough : 0) |
                                            (tablePart(tg, nn) ? kTablePart : 0));
      }
    return t;
  }();
  return table[static_cast<int>(ns)][tag];
}

bool breaksOutOfForeign(const Tag& t) {
  switch (t.tag) {
    case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_CODE: case GUMBO_TAG_DD: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_EM: case GUMBO_TAG_EMBED: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_IMG:
    case GUMBO_TAG_LI: case GUMBO_TAG_LISTING: case GUMBO_TAG_MENU: case GUMBO_TAG_META: case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_RUBY: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN: case GUMBO_TAG_STRONG: case GUMBO_TAG_STRIKE: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_VAR:
      return true;
    case GUMBO_TAG_FONT:
      return t.fontAttribute;
    default:
      return false;
  }
}

bool isFormatting(GumboTag t) {
  return inSet(t, {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_S,
                   GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// Deeper than real pages go (they stay below 100): past the work limit, such a page is refused
// as nested too deep.
constexpr std::int64_t kDeepPage = 512;
// What a step of the parser's scans counts as work, against a step of its plainest loop.
constexpr std::uint64_t kScanStep = 10;
// A token handled again more often than this is a mistake of the model, never of a page.
constexpr std::size_t kMaxReprocess = 64;

class Model {
 public:
  Model(const MarkupLimits& limits, MarkupTrace* trace) : lim_(limits), trace_(trace) { stack_.reserve(64); }

  bool stopped() const { return stop_; }
  MarkupCheck result() { return std::move(r_); }

  // What the tokenizer reads next, and for raw text the tag whose end tag ends it.
  Lex lex() const { return lex_; }
  GumboTag lexTag() const { return lexTag_; }
  void backToData() { lex_ = Lex::data; }
  // The tokenizer reads "<![CDATA[" as a CDATA section only below a foreign element.
  bool currentForeign() const { return !stack_.empty() && stack_.back().ns != Ns::html; }

  void startTag(const Tag& t) {
    tagCharge(t);
    process({Kind::start, &t});
    if (trace_) {
      trace_->startTags.push_back(t.at);
      trace_->depthAfter.push_back(static_cast<std::int64_t>(depth()));
    }
  }
  void endTag(const Tag& t) {
    tagCharge(t);
    process({Kind::end, &t});
  }
  void comment() { process({Kind::comment}); }
  void doctype(std::string_view inner) {
    doctypeInner_ = inner;
    process({Kind::doctype});
  }
  void eof() {
    process({Kind::eof});
    flushText();  // the parser ends by taking the last text and popping every element
  }

  // A run of character tokens in the data state (or, with plaintext, after <plaintext>, where
  // a NUL is text and "&" begins no character reference). The parser takes them one by one
  // (and, in body text with a formatting element open, scans its stack for each); once a
  // character has left the model as it was, every other one of its kind would too, and only
  // its cost is counted for the rest. A character reference is one character, white space or
  // not as its value is.
  void characters(std::string_view run, bool plaintext = false) {
    // steady[k]: a character of kind k leaves the model as it is now, at the cost cost[k].
    bool steady[3] = {false, false, false};
    std::uint64_t cost[3] = {0, 0, 0};
    for (std::size_t i = 0; i < run.size() && !stop_; ++i) {
      const char c = run[i];
      if (c == '\r' && i + 1 < run.size() && run[i + 1] == '\n') continue;  // one line break
      Ch ch = scan::isSpace(c) ? Ch::ws : c == '\0' && !plaintext ? Ch::nul : Ch::other;
      bool lineFeed = c == '\n' || c == '\r';
      if (c == '&' && !plaintext) {
        const scan::CharRef ref = scan::charRef(run, i);
        if (ref.is == scan::CharRef::Is::unsure) return refuse(kTooComplexMessage);
        if (ref.length > 0) {
          i += ref.length - 1;
          ch = ref.is == scan::CharRef::Is::text ? Ch::other : Ch::ws;
          lineFeed = ref.is == scan::CharRef::Is::lineFeed;
        }
      }
      if (ignoreLF_) {  // the first character after <pre>, <listing> or <textarea>
        ignoreLF_ = false;
        if (lineFeed) continue;
      }
      const int k = static_cast<int>(ch);
      if (steady[k]) {
        estimate(cost[k]);
        continue;
      }
      const Fingerprint before = fingerprint();
      const std::uint64_t work = r_.work;
      process({Kind::character, nullptr, ch});
      ++r_.steps;
      if (fingerprint() == before) {
        steady[k] = true;
        cost[k] = r_.work - work;
      } else {
        steady[0] = steady[1] = steady[2] = false;
      }
    }
  }

  // The text of a raw text element (the model is in the text mode) or of a CDATA section.
  void rawText(std::size_t size) {
    if (size > 0) textPending_ = true;
  }
  void cdataText(std::string_view run) {
    if (run.empty()) return;
    // Characters of a CDATA section go by the foreign content rules wherever they stand.
    textPending_ = true;
    if (run.find_first_not_of('\0') != std::string_view::npos) framesetOk_ = Tri::no;
  }

 private:
  enum class Tri : std::uint8_t { no, yes, unsure };

  struct Fingerprint {
    Mode mode;
    std::size_t depth;
    std::uint32_t top;
    std::size_t list;
    Tri frameset;
    bool pending;
    bool operator==(const Fingerprint&) const = default;
  };
  Fingerprint fingerprint() const {
    return {mode_, stack_.size(), stack_.empty() ? 0 : stack_.back().id, afl_.size(), framesetOk_, textPending_};
  }

  // ---- counting ----

  void refuse(std::string_view why) {
    if (!stop_) r_.status = fail(std::string(why));
    stop_ = true;
  }
  // A step of the parser's that the check takes as well. The parser's scans of its stack and
  // lists test each element against tag sets it builds anew for every test: such a step costs
  // it about ten times a step of the bare loop that looks for an element (counted with estimate).
  void charge(std::uint64_t n) {
    r_.steps += n;
    estimate(n * kScanStep);
    if (r_.steps > lim_.maxSteps) refuse(r_.depth >= kDeepPage ? kTooDeepMessage : kTooComplexMessage);
  }
  // A step of one of the parser's plain loops (looking for an element in a list), which the
  // check takes as well.
  void step(std::uint64_t n) {
    r_.steps += n;
    estimate(n);
    if (r_.steps > lim_.maxSteps) refuse(r_.depth >= kDeepPage ? kTooDeepMessage : kTooComplexMessage);
  }
  // A step of the parser's that the check only counts.
  void estimate(std::uint64_t n) {
    r_.work += n;
    if (r_.work > lim_.maxWork) refuse(r_.depth >= kDeepPage ? kTooDeepMessage : kTooComplexMessage);
  }
  void node(std::uint64_t attributes) {
    if (++r_.nodes > lim_.maxNodes) refuse(kTooLargeMessage);
    r_.attributes += attributes;
    if (r_.attributes > lim_.maxAttributes) refuse(kTooLargeMessage);
  }
  // What every tag costs: the tokenizer compares each attribute's name with those before it,
  // and the tree construction walks the stack at least once for most tags.
  void tagCharge(const Tag& t) {
    const std::uint64_t a = t.attributes;
    if (a > lim_.maxAttributes) return refuse(kTooLargeMessage);
    r_.steps += a * std::min<std::uint64_t>(a, 64);  // the scanner's own comparisons
    charge(1 + a + stack_.size());
    estimate(a * (a > 0 ? a - 1 : 0) / 2);
  }

  // ---- the stack of open elements ----

  std::size_t depth() const { return stack_.size(); }
  const Element& current() const {
    static const Element none;
    return stack_.empty() ? none : stack_.back();
  }

  // Where a node goes: with foster parenting on and a table part as the target, the parser
  // looks through the whole stack for the last table and template.
  void locate() {
    if (foster_ && !stack_.empty() && current().is(kTablePart)) charge(depth());
  }
  void flushText() {
    if (!textPending_) return;
    textPending_ = false;
    locate();
    node(0);
  }
  void insertText() { textPending_ = true; }

  Element make(GumboTag tag, Ns ns, const Tag* t) {
    Element e;
    e.tag = tag;
    e.ns = ns;
    e.kinds = kindsOf(tag, ns);
    e.id = nextId_++;
    if (t) {
      e.attributes = t->attributes;
      e.name = scan::originalName(t->original);
      if (ns == Ns::svg) e.htmlPoint = tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE;
      if (ns == Ns::math) {
        e.mathText = inSet(tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT});
        if (tag == GUMBO_TAG_ANNOTATION_XML) {
          if (t->unsureValue) refuse(kTooComplexMessage);  // an encoding written with references
          e.htmlPoint = t->htmlEncoding;
        }
      }
    }
    return e;
  }

  void push(const Element& e, bool reconstructing = false) {
    if (!reconstructing) flushText();
    locate();
    stack_.push_back(e);
    charge(1);
    node(e.attributes);
    if (static_cast<std::int64_t>(depth()) > r_.depth) r_.depth = static_cast<std::int64_t>(depth());
    if (static_cast<std::int64_t>(depth()) > lim_.maxDepth) refuse(kTooDeepMessage);
  }
  const Element& insert(const Tag& t, Ns ns = Ns::html) {
    push(make(t.tag, ns, &t));
    return current();
  }
  void insertImplied(GumboTag tag) { push(make(tag, Ns::html, nullptr)); }

  void pop() {
    if (stack_.empty()) return;
    flushText();
    stack_.pop_back();
    charge(1);
  }
  // Pops until an element that passes want has been popped.
  template <class Want>
  void popUntil(Want want) {
    while (!stack_.empty() && !stop_) {
      const bool last = want(current());
      pop();
      if (last) return;
    }
  }
  void popUntilHTML(GumboTag t) { popUntil([t](const Element& e) { return e.html(t); }); }

  std::ptrdiff_t stackIndexOf(std::uint32_t id) {
    for (std::size_t k = 0; k < stack_.size(); ++k)
      if (stack_[k].id == id) {
        step(k + 1);
        return static_cast<std::ptrdiff_t>(k);
      }
    step(stack_.size());
    return -1;
  }
  void stackErase(std::size_t k) {
    step(stack_.size() - k);
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  void stackRemove(std::uint32_t id) {
    if (const std::ptrdiff_t k = stackIndexOf(id); k >= 0) stackErase(static_cast<std::size_t>(k));
  }

  // ---- scopes ----

  template <class Want, class Boundary>
  bool scopeScan(Want want, Boundary boundary) {
    std::uint64_t k = 0;
    bool found = false;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++k;
      const Element& e = stack_[i];
      if (want(e)) {
        found = true;
        break;
      }
      if (boundary(e)) break;
    }
    charge(k);
    return found;
  }
  bool inScope(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); }, [](const Element& e) { return e.is(kScope); });
  }
  bool inButtonScope(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); },
                     [](const Element& e) { return e.is(kScope) || e.html(GUMBO_TAG_BUTTON); });
  }
  bool inListScope(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); }, [](const Element& e) {
      return e.is(kScope) || e.html(GUMBO_TAG_OL) || e.html(GUMBO_TAG_UL);
    });
  }
  bool inTableScope(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); }, [](const Element& e) { return e.is(kTableScope); });
  }
  bool inSelectScope(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); },
                     [](const Element& e) { return !(e.html(GUMBO_TAG_OPTGROUP) || e.html(GUMBO_TAG_OPTION)); });
  }
  bool hasOpen(GumboTag t) {
    return scopeScan([t](const Element& e) { return e.html(t); }, [](const Element& e) { return e.html(GUMBO_TAG_HTML); });
  }
  bool headingInScope() {
    return scopeScan([](const Element& e) { return e.ns == Ns::html && isHeading(e.tag); },
                     [](const Element& e) { return e.is(kScope); });
  }
  bool nodeInScope(std::uint32_t id) {
    return scopeScan([id](const Element& e) { return e.id == id; }, [](const Element& e) { return e.is(kScope); });
  }

  void generateImpliedEndTags(GumboTag except = GUMBO_TAG_LAST) {
    while (!stack_.empty() && !stop_ && current().is(kImplied) && current().tag != except) pop();
  }
  void generateImpliedEndTagsThoroughly() {
    while (!stack_.empty() && !stop_ && current().is(kThorough)) pop();
  }
  void implicitlyClose(GumboTag t) {
    generateImpliedEndTags(t);
    popUntilHTML(t);
  }
  void closeParagraph() {
    if (inButtonScope(GUMBO_TAG_P)) implicitlyClose(GUMBO_TAG_P);
  }
  void closeListItem(bool li) {
    framesetOk_ = Tri::no;
    std::uint64_t k = 0;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++k;
      const Element& e = stack_[i];
      const bool item = li ? e.html(GUMBO_TAG_LI) : (e.html(GUMBO_TAG_DD) || e.html(GUMBO_TAG_DT));
      if (item) {
        charge(k);
        implicitlyClose(e.tag);
        return;
      }
      if (e.is(kSpecial) && !e.html(GUMBO_TAG_ADDRESS) && !e.html(GUMBO_TAG_DIV) && !e.html(GUMBO_TAG_P)) break;
    }
    charge(k);
  }
  bool closeTable() {
    if (!inTableScope(GUMBO_TAG_TABLE)) return false;
    popUntilHTML(GUMBO_TAG_TABLE);
    resetInsertionMode();
    return true;
  }
  void closeCell(GumboTag cell) {
    generateImpliedEndTags();
    popUntilHTML(cell);
    clearToMarker();
    mode_ = Mode::inRow;
  }
  void closeCurrentCell() { closeCell(inTableScope(GUMBO_TAG_TD) ? GUMBO_TAG_TD : GUMBO_TAG_TH); }
  void closeSelect() {
    popUntilHTML(GUMBO_TAG_SELECT);
    resetInsertionMode();
  }
  template <class Keep>
  void clearStackBackTo(Keep keep) {
    while (!stack_.empty() && !stop_ && !keep(current())) pop();
  }
  void clearToTableContext() {
    clearStackBackTo([](const Element& e) {
      return e.html(GUMBO_TAG_HTML) || e.html(GUMBO_TAG_TABLE) || e.html(GUMBO_TAG_TEMPLATE);
    });
  }
  void clearToTableBodyContext() {
    clearStackBackTo([](const Element& e) {
      return e.html(GUMBO_TAG_HTML) || e.html(GUMBO_TAG_TBODY) || e.html(GUMBO_TAG_TFOOT) || e.html(GUMBO_TAG_THEAD) ||
             e.html(GUMBO_TAG_TEMPLATE);
    });
  }
  void clearToTableRowContext() {
    clearStackBackTo([](const Element& e) {
      return e.html(GUMBO_TAG_HTML) || e.html(GUMBO_TAG_TR) || e.html(GUMBO_TAG_TEMPLATE);
    });
  }

  Mode currentTemplateMode() const { return templateModes_.empty() ? Mode::initial : templateModes_.back(); }

  // The parser looks at each element's tag only, whatever its namespace.
  void resetInsertionMode() {
    std::uint64_t k = 0;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++k;
      const Element& e = stack_[i];
      const bool last = i == 0;
      Mode m = Mode::initial;
      switch (e.tag) {
        case GUMBO_TAG_SELECT:
          m = Mode::inSelect;
          if (!last) {
            for (std::size_t a = i; a > 0; --a) {
              ++k;
              if (stack_[a].html(GUMBO_TAG_TEMPLATE)) break;
              if (stack_[a].html(GUMBO_TAG_TABLE)) {
                m = Mode::inSelectInTable;
                break;
              }
            }
          }
          break;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
          if (!last) m = Mode::inCell;
          break;
        case GUMBO_TAG_TR: m = Mode::inRow; break;
        case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: m = Mode::inTableBody; break;
        case GUMBO_TAG_CAPTION: m = Mode::inCaption; break;
        case GUMBO_TAG_COLGROUP: m = Mode::inColumnGroup; break;
        case GUMBO_TAG_TABLE: m = Mode::inTable; break;
        case GUMBO_TAG_TEMPLATE: m = currentTemplateMode(); break;
        case GUMBO_TAG_HEAD:
          if (!last) m = Mode::inHead;
          break;
        case GUMBO_TAG_BODY: m = Mode::inBody; break;
        case GUMBO_TAG_FRAMESET: m = Mode::inFrameset; break;
        case GUMBO_TAG_HTML: m = headSeen_ ? Mode::afterHead : Mode::beforeHead; break;
        default: break;
      }
      if (m == Mode::initial && last) m = Mode::inBody;
      if (m != Mode::initial) {
        mode_ = m;
        break;
      }
    }
    charge(k);
  }

  // ---- the list of active formatting elements ----

  std::ptrdiff_t listIndexOf(std::uint32_t id) {
    for (std::size_t k = 0; k < afl_.size(); ++k)
      if (afl_[k].id == id) {
        step(k + 1);
        return static_cast<std::ptrdiff_t>(k);
      }
    step(afl_.size());
    return -1;
  }
  void listErase(std::size_t k) {
    step(afl_.size() - k);
    afl_.erase(afl_.begin() + static_cast<std::ptrdiff_t>(k));
  }
  void pushMarker() { afl_.push_back(Entry{}); }
  void clearToMarker() {
    std::uint64_t k = 0;
    while (!afl_.empty()) {
      ++k;
      const bool marker = afl_.back().marker();
      afl_.pop_back();
      if (marker) break;
    }
    charge(k);
  }
  // Adds the element just inserted from t. At most three entries with the same tag and
  // attributes follow the last marker: the parser removes the earliest of them.
  void addFormatting(const Tag& t) {
    const Element& e = current();
    Entry n{e.id, t.tag, t.signature, t.attributes, t.references, e.name};
    std::uint64_t k = 0;
    std::size_t same = 0, maybe = 0;
    std::ptrdiff_t earliest = -1;
    for (std::size_t i = afl_.size(); i-- > 0;) {
      const Entry& o = afl_[i];
      if (o.marker()) break;
      ++k;
      if (o.tag != n.tag) continue;
      k += (std::uint64_t{o.attributes} + 1) * (std::uint64_t{n.attributes} + 1);
      if (o.signature == n.signature) {
        ++same;
        earliest = static_cast<std::ptrdiff_t>(i);
      } else if (o.references || n.references) {
        ++maybe;  // values the parser decodes may make them the same
      }
    }
    charge(k);
    if (maybe > 0 && same + maybe >= 3) refuse(kTooComplexMessage);
    if (same >= 3) listErase(static_cast<std::size_t>(earliest));
    afl_.push_back(n);
  }
  bool isOpen(std::uint32_t id) { return stackIndexOf(id) >= 0; }

  Element cloneOf(const Entry& e) {
    Element c;
    c.tag = e.tag;
    c.kinds = kindsOf(e.tag, Ns::html);
    c.id = nextId_++;
    c.attributes = e.attributes;
    c.name = e.name;
    return c;
  }

  // Formatting elements closed by an end tag of an ancestor open again before the next text or
  // inline element.
  void reconstruct() {
    if (afl_.empty()) return;
    std::size_t i = afl_.size() - 1;
    if (afl_[i].marker() || isOpen(afl_[i].id)) return;
    while (true) {
      if (i == 0) break;
      --i;
      if (afl_[i].marker() || isOpen(afl_[i].id)) {
        ++i;
        break;
      }
    }
    for (; i < afl_.size() && !stop_; ++i) {
      const Element c = cloneOf(afl_[i]);
      push(c, true);
      afl_[i].id = c.id;
    }
  }

  std::ptrdiff_t lastInList(GumboTag t) {
    std::uint64_t k = 0;
    for (std::size_t i = afl_.size(); i-- > 0;) {
      ++k;
      if (afl_[i].marker()) break;
      if (afl_[i].tag == t) {
        charge(k);
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    charge(k);
    return -1;
  }

  // The adoption agency: an end tag of a formatting element.
  void adopt(GumboTag subject) {
    if (stack_.empty()) return;
    if (current().html(subject) && listIndexOf(current().id) < 0) {
      pop();
      return;
    }
    for (int outer = 0; outer < 8 && !stop_; ++outer) {
      const std::ptrdiff_t fe = lastInList(subject);
      if (fe < 0) return;
      const Entry feEntry = afl_[static_cast<std::size_t>(fe)];
      const std::ptrdiff_t feAt = stackIndexOf(feEntry.id);
      if (feAt < 0) {
        listErase(static_cast<std::size_t>(fe));
        return;
      }
      if (!inScope(stack_[static_cast<std::size_t>(feAt)].tag)) return;
      std::ptrdiff_t fb = -1;
      std::uint64_t k = 0;
      for (std::size_t j = static_cast<std::size_t>(feAt); j < stack_.size(); ++j) {
        ++k;
        if (stack_[j].is(kSpecial)) {
          fb = static_cast<std::ptrdiff_t>(j);
          break;
        }
      }
      charge(k);
      if (fb < 0) {
        popUntil([id = feEntry.id](const Element& e) { return e.id == id; });
        if (const std::ptrdiff_t at = listIndexOf(feEntry.id); at >= 0) listErase(static_cast<std::size_t>(at));
        return;
      }
      const std::uint32_t fbId = stack_[static_cast<std::size_t>(fb)].id;
      const std::ptrdiff_t feNow = stackIndexOf(feEntry.id);
      if (feNow <= 0) return;
      const Element common = stack_[static_cast<std::size_t>(feNow - 1)];
      std::ptrdiff_t bookmark = listIndexOf(feEntry.id) + 1;
      std::uint32_t nodeId = fbId, lastId = fbId;
      std::ptrdiff_t saved = stackIndexOf(nodeId);
      for (int j = 0; !stop_;) {
        ++j;
        std::ptrdiff_t at = stackIndexOf(nodeId);
        if (at < 0) at = saved;
        saved = --at;
        if (at <= 0) break;
        nodeId = stack_[static_cast<std::size_t>(at)].id;
        if (nodeId == feEntry.id) break;
        const std::ptrdiff_t fi = listIndexOf(nodeId);
        if (j > 3 && fi >= 0) {
          listErase(static_cast<std::size_t>(fi));
          if (fi < bookmark) --bookmark;
          continue;
        }
        if (fi < 0) {
          stackErase(static_cast<std::size_t>(at));
          continue;
        }
        Entry& entry = afl_[static_cast<std::size_t>(fi)];
        const Element clone = cloneOf(entry);
        node(clone.attributes);
        entry.id = clone.id;
        stack_[static_cast<std::size_t>(at)] = clone;
        nodeId = clone.id;
        if (lastId == fbId) bookmark = fi + 1;
        lastId = nodeId;
      }
      if (foster_ && common.is(kTablePart)) charge(depth());
      Entry moved = feEntry;
      const Element fresh = cloneOf(feEntry);
      node(fresh.attributes);
      moved.id = fresh.id;
      const std::ptrdiff_t old = listIndexOf(feEntry.id);
      if (old >= 0) {
        if (old < bookmark) --bookmark;
        listErase(static_cast<std::size_t>(old));
      }
      bookmark = std::clamp<std::ptrdiff_t>(bookmark, 0, static_cast<std::ptrdiff_t>(afl_.size()));
      afl_.insert(afl_.begin() + bookmark, moved);
      step(afl_.size());
      stackRemove(feEntry.id);
      const std::ptrdiff_t after = stackIndexOf(fbId) + 1;
      stack_.insert(stack_.begin() + after, fresh);
      step(stack_.size());
    }
  }

  // ---- tokens ----

  void process(Token t) {
    if (t.kind != Kind::character) ignoreLF_ = false;
    // (The end of the page is handled again once for every template left open.)
    std::size_t rounds = 0;
    do {
      reprocess_ = false;
      dispatch(t);
    } while (reprocess_ && !stop_ && ++rounds < kMaxReprocess + templateModes_.size());
    if (reprocess_ && !stop_) refuse(kTooComplexMessage);
  }

  void dispatch(const Token& t) {
    bool html = stack_.empty() || current().ns == Ns::html || t.kind == Kind::eof;
    if (!html) {
      const Element& c = current();
      if (c.mathText && (t.kind == Kind::character ||
                         (t.kind == Kind::start && !t.is(GUMBO_TAG_MGLYPH) && !t.is(GUMBO_TAG_MALIGNMARK))))
        html = true;
      else if (c.ns == Ns::math && c.tag == GUMBO_TAG_ANNOTATION_XML && t.start(GUMBO_TAG_SVG))
        html = true;
      else if (c.htmlPoint && (t.kind == Kind::start || t.kind == Kind::character))
        html = true;
    }
    if (html) {
      byMode(mode_, t);
    } else {
      foreign(t);
    }
  }

  void byMode(Mode m, const Token& t) {
    switch (m) {
      case Mode::initial: initial(t); break;
      case Mode::beforeHtml: beforeHtml(t); break;
      case Mode::beforeHead: beforeHead(t); break;
      case Mode::inHead: inHead(t); break;
      case Mode::inHeadNoscript: inHeadNoscript(t); break;
      case Mode::afterHead: afterHead(t); break;
      case Mode::inBody: inBody(t); break;
      case Mode::text: text(t); break;
      case Mode::inTable: inTable(t); break;
      case Mode::inTableText: inTableText(t); break;
      case Mode::inCaption: inCaption(t); break;
      case Mode::inColumnGroup: inColumnGroup(t); break;
      case Mode::inTableBody: inTableBody(t); break;
      case Mode::inRow: inRow(t); break;
      case Mode::inCell: inCell(t); break;
      case Mode::inSelect: inSelect(t); break;
      case Mode::inSelectInTable: inSelectInTable(t); break;
      case Mode::inTemplate: inTemplate(t); break;
      case Mode::afterBody: afterBody(t); break;
      case Mode::inFrameset: inFrameset(t); break;
      case Mode::afterFrameset: afterFrameset(t); break;
      case Mode::afterAfterBody: afterAfterBody(t); break;
      case Mode::afterAfterFrameset: afterAfterFrameset(t); break;
    }
  }

  void appendComment() {
    flushText();
    node(0);
  }
  // The generic raw text and RCDATA algorithm: the element, then the tokenizer's raw state.
  void rawElement(const Tag& t, Lex lex) {
    insert(t);
    lex_ = lex;
    lexTag_ = t.tag;
    original_ = mode_;
    mode_ = Mode::text;
  }
  void mergeAttributes(Element& e, const Tag& t) {
    // Each attribute of the tag is looked up among those of the element.
    charge(std::uint64_t{t.attributes} * (e.attributes + 1));
    e.attributes += t.attributes;
    r_.attributes += t.attributes;
    if (r_.attributes > lim_.maxAttributes) refuse(kTooLargeMessage);
  }
  void initial(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.kind == Kind::doctype) {
      // Only the plain "html" doctype is taken as leaving quirks mode; any other keeps the
      // reading in which a table leaves a paragraph open, which is the deeper one.
      std::string_view d = doctypeInner_;
      while (!d.empty() && scan::isSpace(d.front())) d.remove_prefix(1);
      while (!d.empty() && scan::isSpace(d.back())) d.remove_suffix(1);
      quirks_ = !scan::equalsIgnoreCase(d, "html");
      mode_ = Mode::beforeHtml;
      return;
    }
    quirks_ = true;
    mode_ = Mode::beforeHtml;
    reprocess_ = true;
  }

  void beforeHtml(const Token& t) {
    if (t.kind == Kind::doctype || (t.kind == Kind::character && t.ch == Ch::ws)) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HTML)) {
      insert(*t.tag);
      mode_ = Mode::beforeHead;
      return;
    }
    if (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) return;
    insertImplied(GUMBO_TAG_HTML);
    mode_ = Mode::beforeHead;
    reprocess_ = true;
  }

  void beforeHead(const Token& t) {
    if (t.kind == Kind::doctype || (t.kind == Kind::character && t.ch == Ch::ws)) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HEAD)) {
      headId_ = insert(*t.tag).id;
      headSeen_ = true;
      mode_ = Mode::inHead;
      return;
    }
    if (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) return;
    insertImplied(GUMBO_TAG_HEAD);
    headId_ = current().id;
    headSeen_ = true;
    mode_ = Mode::inHead;
    reprocess_ = true;
  }

  void inHead(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return insertText();
    if (t.kind == Kind::doctype) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.kind == Kind::start) {
      switch (t.tag->tag) {
        case GUMBO_TAG_HTML:
          return inBody(t);
        case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_MENUITEM:
        case GUMBO_TAG_LINK: case GUMBO_TAG_META:
          insert(*t.tag);
          pop();
          return;
        case GUMBO_TAG_TITLE:
          return rawElement(*t.tag, Lex::rcdata);
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_STYLE:
          return rawElement(*t.tag, Lex::rawtext);
        case GUMBO_TAG_NOSCRIPT:
          insert(*t.tag);
          mode_ = Mode::inHeadNoscript;
          return;
        case GUMBO_TAG_SCRIPT:
          return rawElement(*t.tag, Lex::script);
        case GUMBO_TAG_TEMPLATE:
          insert(*t.tag);
          pushMarker();
          framesetOk_ = Tri::no;
          mode_ = Mode::inTemplate;
          templateModes_.push_back(Mode::inTemplate);
          return;
        case GUMBO_TAG_HEAD:
          return;
        default:
          break;
      }
    }
    if (t.end(GUMBO_TAG_HEAD)) {
      pop();
      mode_ = Mode::afterHead;
      return;
    }
    if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) {
      pop();
      mode_ = Mode::afterHead;
      reprocess_ = true;
      return;
    }
    if (t.end(GUMBO_TAG_TEMPLATE)) {
      if (!hasOpen(GUMBO_TAG_TEMPLATE)) return;
      generateImpliedEndTagsThoroughly();
      popUntilHTML(GUMBO_TAG_TEMPLATE);
      clearToMarker();
      if (!templateModes_.empty()) templateModes_.pop_back();
      resetInsertionMode();
      return;
    }
    if (t.kind == Kind::end) return;
    pop();
    mode_ = Mode::afterHead;
    reprocess_ = true;
  }

  void inHeadNoscript(const Token& t) {
    if (t.kind == Kind::doctype) return;
    if (t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.end(GUMBO_TAG_NOSCRIPT)) {
      pop();
      mode_ = Mode::inHead;
      return;
    }
    if ((t.kind == Kind::character && t.ch == Ch::ws) || t.kind == Kind::comment ||
        (t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                                                     GUMBO_TAG_NOFRAMES, GUMBO_TAG_STYLE})))
      return inHead(t);
    if ((t.kind == Kind::start && (t.is(GUMBO_TAG_HEAD) || t.is(GUMBO_TAG_NOSCRIPT))) ||
        (t.kind == Kind::end && !t.is(GUMBO_TAG_BR)))
      return;
    pop();
    mode_ = Mode::inHead;
    reprocess_ = true;
  }

  void afterHead(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return insertText();
    if (t.kind == Kind::doctype) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.start(GUMBO_TAG_BODY)) {
      insert(*t.tag);
      framesetOk_ = Tri::no;
      mode_ = Mode::inBody;
      return;
    }
    if (t.start(GUMBO_TAG_FRAMESET)) {
      insert(*t.tag);
      mode_ = Mode::inFrameset;
      return;
    }
    if (t.kind == Kind::start &&
        inSet(t.tag->tag, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                           GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE})) {
      // The head goes back on the stack for the element, and leaves it after, wherever it is.
      flushText();
      Element head = make(GUMBO_TAG_HEAD, Ns::html, nullptr);
      head.id = headId_;
      stack_.push_back(head);
      charge(1);
      if (static_cast<std::int64_t>(depth()) > r_.depth) r_.depth = static_cast<std::int64_t>(depth());
      inHead(t);
      stackRemove(headId_);
      return;
    }
    if (t.end(GUMBO_TAG_TEMPLATE)) return inHead(t);
    if (t.start(GUMBO_TAG_HEAD) ||
        (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})))
      return;
    insertImplied(GUMBO_TAG_BODY);
    mode_ = Mode::inBody;
    reprocess_ = true;
  }

  void inBody(const Token& t) {
    switch (t.kind) {
      case Kind::character:
        if (t.ch == Ch::nul) return;
        reconstruct();
        insertText();
        if (t.ch == Ch::other) framesetOk_ = Tri::no;
        return;
      case Kind::comment:
        return appendComment();
      case Kind::doctype:
        return;
      case Kind::eof:
        if (currentTemplateMode() != Mode::initial) return inTemplate(t);
        return;
      case Kind::start:
        return bodyStart(t);
      case Kind::end:
        return bodyEnd(t);
    }
  }

  void bodyStart(const Token& t) {
    const Tag& tag = *t.tag;
    switch (tag.tag) {
      case GUMBO_TAG_HTML:
        if (hasOpen(GUMBO_TAG_TEMPLATE)) return;
        if (!stack_.empty()) mergeAttributes(stack_[0], tag);
        return;
      case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_MENUITEM: case GUMBO_TAG_LINK:
      case GUMBO_TAG_META: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_TITLE:
        return inHead(t);
      case GUMBO_TAG_BODY:
        if (depth() < 2 || !stack_[1].html(GUMBO_TAG_BODY) || hasOpen(GUMBO_TAG_TEMPLATE)) return;
        framesetOk_ = Tri::no;
        mergeAttributes(stack_[1], tag);
        return;
      case GUMBO_TAG_FRAMESET:
        if (depth() < 2 || !stack_[1].html(GUMBO_TAG_BODY) || framesetOk_ == Tri::no) return;
        if (framesetOk_ == Tri::unsure) return refuse(kTooComplexMessage);
        // Everything but the root leaves, and the body with what it holds.
        while (depth() > 1 && !stop_) pop();
        clearToMarker();
        insert(tag);
        mode_ = Mode::inFrameset;
        return;
      case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
      case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
      case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_MENU: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV:
      case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
        closeParagraph();
        insert(tag);
        return;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
        closeParagraph();
        if (!stack_.empty() && current().ns == Ns::html && isHeading(current().tag)) pop();
        insert(tag);
        return;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_LISTING:
        closeParagraph();
        insert(tag);
        ignoreLF_ = true;
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_FORM: {
        if (form_ != 0 && !hasOpen(GUMBO_TAG_TEMPLATE)) return;
        closeParagraph();
        const std::uint32_t id = insert(tag).id;
        if (!hasOpen(GUMBO_TAG_TEMPLATE)) form_ = id;
        return;
      }
      case GUMBO_TAG_LI:
        closeListItem(true);
        closeParagraph();
        insert(tag);
        return;
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        closeListItem(false);
        closeParagraph();
        insert(tag);
        return;
      case GUMBO_TAG_PLAINTEXT:
        closeParagraph();
        insert(tag);
        lex_ = Lex::plaintext;
        lexTag_ = tag.tag;
        return;
      case GUMBO_TAG_BUTTON:
        if (inScope(GUMBO_TAG_BUTTON)) {
          implicitlyClose(GUMBO_TAG_BUTTON);
          reprocess_ = true;
          return;
        }
        reconstruct();
        insert(tag);
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_A:
        if (lastInList(GUMBO_TAG_A) >= 0) {
          adopt(GUMBO_TAG_A);
          if (const std::ptrdiff_t left = lastInList(GUMBO_TAG_A); left >= 0) {
            const std::uint32_t id = afl_[static_cast<std::size_t>(left)].id;
            listErase(static_cast<std::size_t>(left));
            stackRemove(id);
          }
        }
        reconstruct();
        insert(tag);
        addFormatting(tag);
        return;
      case GUMBO_TAG_NOBR:
        reconstruct();
        if (inScope(GUMBO_TAG_NOBR)) {
          adopt(GUMBO_TAG_NOBR);
          reconstruct();
        }
        insert(tag);
        addFormatting(tag);
        return;
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
        reconstruct();
        insert(tag);
        pushMarker();
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_TABLE:
        if (quirks_ == false) closeParagraph();
        insert(tag);
        framesetOk_ = Tri::no;
        mode_ = Mode::inTable;
        return;
      case GUMBO_TAG_AREA: case GUMBO_TAG_BR: case GUMBO_TAG_EMBED: case GUMBO_TAG_IMG: case GUMBO_TAG_IMAGE:
      case GUMBO_TAG_KEYGEN: case GUMBO_TAG_WBR:
        reconstruct();
        insert(tag);
        pop();
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_INPUT:
        if (tag.unsureValue) {
          if (framesetOk_ == Tri::yes) framesetOk_ = Tri::unsure;
        } else if (!tag.typeHidden) {
          framesetOk_ = Tri::no;
        }
        reconstruct();
        insert(tag);
        pop();
        return;
      case GUMBO_TAG_PARAM:
      case GUMBO_TAG_SOURCE:
      case GUMBO_TAG_TRACK:
        insert(tag);
        pop();
        return;
      case GUMBO_TAG_HR:
        closeParagraph();
        insert(tag);
        pop();
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_ISINDEX: {
        if (form_ != 0 && !hasOpen(GUMBO_TAG_TEMPLATE)) return;
        closeParagraph();
        framesetOk_ = Tri::no;
        // A small form in its place: form, hr, label with its text and an input, hr.
        insertImplied(GUMBO_TAG_FORM);
        const bool templated = hasOpen(GUMBO_TAG_TEMPLATE);
        if (!templated) form_ = current().id;
        insertImplied(GUMBO_TAG_HR);
        pop();
        insertImplied(GUMBO_TAG_LABEL);
        insertText();
        push(make(GUMBO_TAG_INPUT, Ns::html, &tag));
        r_.attributes += 1;  // name="isindex"
        pop();
        pop();
        insertImplied(GUMBO_TAG_HR);
        pop();
        pop();
        if (!hasOpen(GUMBO_TAG_TEMPLATE)) form_ = 0;
        return;
      }
      case GUMBO_TAG_TEXTAREA:
        rawElement(tag, Lex::rcdata);
        ignoreLF_ = true;
        framesetOk_ = Tri::no;
        return;
      case GUMBO_TAG_XMP:
        closeParagraph();
        reconstruct();
        framesetOk_ = Tri::no;
        rawElement(tag, Lex::rawtext);
        return;
      case GUMBO_TAG_IFRAME:
        framesetOk_ = Tri::no;
        rawElement(tag, Lex::rawtext);
        return;
      case GUMBO_TAG_NOEMBED:
        rawElement(tag, Lex::rawtext);
        return;
      case GUMBO_TAG_SELECT: {
        reconstruct();
        insert(tag);
        framesetOk_ = Tri::no;
        const bool table = mode_ == Mode::inTable || mode_ == Mode::inCaption || mode_ == Mode::inTableBody ||
                           mode_ == Mode::inRow || mode_ == Mode::inCell;
        mode_ = table ? Mode::inSelectInTable : Mode::inSelect;
        return;
      }
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (!stack_.empty() && current().html(GUMBO_TAG_OPTION)) pop();
        reconstruct();
        insert(tag);
        return;
      case GUMBO_TAG_RB: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_RTC: {
        const GumboTag except = tag.tag == GUMBO_TAG_RT || tag.tag == GUMBO_TAG_RP ? GUMBO_TAG_RTC : GUMBO_TAG_LAST;
        if (inScope(GUMBO_TAG_RUBY)) generateImpliedEndTags(except);
        insert(tag);
        return;
      }
      case GUMBO_TAG_MATH:
      case GUMBO_TAG_SVG:
        reconstruct();
        insert(tag, tag.tag == GUMBO_TAG_MATH ? Ns::math : Ns::svg);
        if (tag.selfClosing) pop();
        return;
      case GUMBO_TAG_CAPTION: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_FRAME: case GUMBO_TAG_HEAD:
      case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
        return;
      default:
        break;
    }
    if (isFormatting(tag.tag)) {
      reconstruct();
      insert(tag);
      addFormatting(tag);
      return;
    }
    reconstruct();
    insert(tag);
  }

  void bodyEnd(const Token& t) {
    const GumboTag tag = t.tag->tag;
    switch (tag) {
      case GUMBO_TAG_TEMPLATE:
        return inHead(t);
      case GUMBO_TAG_BODY:
      case GUMBO_TAG_HTML:
        if (!inScope(GUMBO_TAG_BODY)) return;
        charge(depth());
        mode_ = Mode::afterBody;
        if (tag == GUMBO_TAG_HTML) reprocess_ = true;
        return;
      case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_BUTTON: case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
      case GUMBO_TAG_DL: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
      case GUMBO_TAG_FOOTER: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN:
      case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
      case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
        if (!inScope(tag)) return;
        implicitlyClose(tag);
        return;
      case GUMBO_TAG_FORM:
        if (hasOpen(GUMBO_TAG_TEMPLATE)) {
          if (!inScope(GUMBO_TAG_FORM)) return;
          generateImpliedEndTags();
          if (!current().html(GUMBO_TAG_FORM)) return;
          popUntilHTML(GUMBO_TAG_FORM);
        } else {
          const std::uint32_t id = form_;
          form_ = 0;
          if (id == 0 || !nodeInScope(id)) return;
          generateImpliedEndTags();
          stackRemove(id);
        }
        return;
      case GUMBO_TAG_P:
        if (!inButtonScope(GUMBO_TAG_P)) {
          insertImplied(GUMBO_TAG_P);
          reprocess_ = true;
          return;
        }
        implicitlyClose(GUMBO_TAG_P);
        return;
      case GUMBO_TAG_LI:
        if (!inListScope(GUMBO_TAG_LI)) return;
        implicitlyClose(GUMBO_TAG_LI);
        return;
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        if (!inScope(tag)) return;
        implicitlyClose(tag);
        return;
      case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
        if (!headingInScope()) return;
        generateImpliedEndTags();
        popUntil([](const Element& e) { return e.ns == Ns::html && isHeading(e.tag); });
        return;
      case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
      case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_STRIKE:
      case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
        return adopt(tag);
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
        if (!inTableScope(tag)) return;
        implicitlyClose(tag);
        clearToMarker();
        return;
      case GUMBO_TAG_BR:
        reconstruct();
        insertImplied(GUMBO_TAG_BR);
        pop();
        return;
      default:
        break;
    }
    // Any other end tag closes the nearest element of its tag (every unknown tag is the same
    // tag to the parser), unless a special element comes first.
    std::uint64_t k = 0;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++k;
      const Element& e = stack_[i];
      if (e.html(tag)) {
        charge(k);
        const std::uint32_t id = e.id;
        generateImpliedEndTags(tag);
        popUntil([id](const Element& x) { return x.id == id; });
        return;
      }
      if (e.is(kSpecial)) break;
    }
    charge(k);
  }

  void text(const Token& t) {
    if (t.kind == Kind::character) return insertText();
    if (t.kind == Kind::eof) reprocess_ = true;
    pop();
    mode_ = original_;
  }

  void inTable(const Token& t) {
    switch (t.kind) {
      case Kind::character:
        original_ = mode_;
        tableTextOther_ = false;
        mode_ = Mode::inTableText;
        reprocess_ = true;
        return;
      case Kind::doctype:
        return;
      case Kind::comment:
        return appendComment();
      case Kind::eof:
        return inBody(t);
      default:
        break;
    }
    const Tag& tag = *t.tag;
    if (t.kind == Kind::start) {
      switch (tag.tag) {
        case GUMBO_TAG_CAPTION:
          clearToTableContext();
          pushMarker();
          insert(tag);
          mode_ = Mode::inCaption;
          return;
        case GUMBO_TAG_COLGROUP:
          clearToTableContext();
          insert(tag);
          mode_ = Mode::inColumnGroup;
          return;
        case GUMBO_TAG_COL:
          clearToTableContext();
          insertImplied(GUMBO_TAG_COLGROUP);
          mode_ = Mode::inColumnGroup;
          reprocess_ = true;
          return;
        case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
          clearToTableContext();
          mode_ = Mode::inTableBody;
          if (tag.tag == GUMBO_TAG_TD || tag.tag == GUMBO_TAG_TH || tag.tag == GUMBO_TAG_TR) {
            insertImplied(GUMBO_TAG_TBODY);
            reprocess_ = true;
          } else {
            insert(tag);
          }
          return;
        case GUMBO_TAG_TABLE:
          if (closeTable()) reprocess_ = true;
          return;
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_TEMPLATE:
          return inHead(t);
        case GUMBO_TAG_INPUT:
          if (tag.unsureValue) return refuse(kTooComplexMessage);
          if (!tag.typeHidden) break;
          insert(tag);
          pop();
          return;
        case GUMBO_TAG_FORM:
          if (form_ != 0 || hasOpen(GUMBO_TAG_TEMPLATE)) return;
          form_ = insert(tag).id;
          pop();
          return;
        default:
          break;
      }
    } else {
      switch (tag.tag) {
        case GUMBO_TAG_TABLE:
          closeTable();
          return;
        case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_HTML:
        case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
          return;
        case GUMBO_TAG_TEMPLATE:
          return inHead(t);
        default:
          break;
      }
    }
    foster_ = true;
    inBody(t);
    foster_ = false;
  }

  void inTableText(const Token& t) {
    if (t.kind == Kind::character) {
      if (t.ch == Ch::nul) return;
      if (t.ch == Ch::other) tableTextOther_ = true;
      return insertText();
    }
    if (tableTextOther_) {
      foster_ = true;
      reconstruct();
    }
    flushText();
    foster_ = false;
    reprocess_ = true;
    mode_ = original_;
  }

  void inCaption(const Token& t) {
    if (t.end(GUMBO_TAG_CAPTION)) {
      if (!inTableScope(GUMBO_TAG_CAPTION)) return;
      generateImpliedEndTags();
      popUntilHTML(GUMBO_TAG_CAPTION);
      clearToMarker();
      mode_ = Mode::inTable;
      return;
    }
    if ((t.kind == Kind::start &&
         inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
                            GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) ||
        t.end(GUMBO_TAG_TABLE)) {
      if (!inTableScope(GUMBO_TAG_CAPTION)) return;
      popUntilHTML(GUMBO_TAG_CAPTION);
      clearToMarker();
      mode_ = Mode::inTable;
      reprocess_ = true;
      return;
    }
    if (t.kind == Kind::end &&
        inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML, GUMBO_TAG_TBODY,
                           GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR}))
      return;
    inBody(t);
  }

  void inColumnGroup(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return insertText();
    if (t.kind == Kind::doctype) return;
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.start(GUMBO_TAG_COL)) {
      insert(*t.tag);
      pop();
      return;
    }
    if (t.end(GUMBO_TAG_COLGROUP)) {
      if (!current().html(GUMBO_TAG_COLGROUP)) return;
      pop();
      mode_ = Mode::inTable;
      return;
    }
    if (t.end(GUMBO_TAG_COL)) return;
    if (t.start(GUMBO_TAG_TEMPLATE) || t.end(GUMBO_TAG_TEMPLATE)) return inHead(t);
    if (t.kind == Kind::eof) return inBody(t);
    // Outside a column group proper (in a template) the parser drops the token.
    if (!current().html(GUMBO_TAG_COLGROUP)) return;
    pop();
    mode_ = Mode::inTable;
    reprocess_ = true;
  }

  void inTableBody(const Token& t) {
    if (t.start(GUMBO_TAG_TR)) {
      clearToTableBodyContext();
      insert(*t.tag);
      mode_ = Mode::inRow;
      return;
    }
    if (t.start(GUMBO_TAG_TD) || t.start(GUMBO_TAG_TH)) {
      clearToTableBodyContext();
      insertImplied(GUMBO_TAG_TR);
      reprocess_ = true;
      mode_ = Mode::inRow;
      return;
    }
    if (t.end(GUMBO_TAG_TBODY) || t.end(GUMBO_TAG_TFOOT) || t.end(GUMBO_TAG_THEAD)) {
      if (!inTableScope(t.tag->tag)) return;
      clearToTableBodyContext();
      pop();
      mode_ = Mode::inTable;
      return;
    }
    if ((t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                     GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD})) ||
        t.end(GUMBO_TAG_TABLE)) {
      if (!(inTableScope(GUMBO_TAG_TBODY) || inTableScope(GUMBO_TAG_THEAD) || inTableScope(GUMBO_TAG_TFOOT))) return;
      clearToTableBodyContext();
      pop();
      mode_ = Mode::inTable;
      reprocess_ = true;
      return;
    }
    if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_TR,
                                                  GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH}))
      return;
    inTable(t);
  }

  void inRow(const Token& t) {
    if (t.start(GUMBO_TAG_TH) || t.start(GUMBO_TAG_TD)) {
      clearToTableRowContext();
      insert(*t.tag);
      mode_ = Mode::inCell;
      pushMarker();
      return;
    }
    if (t.end(GUMBO_TAG_TR)) {
      if (!inTableScope(GUMBO_TAG_TR)) return;
      clearToTableRowContext();
      pop();
      mode_ = Mode::inTableBody;
      return;
    }
    if ((t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                     GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) ||
        t.end(GUMBO_TAG_TABLE)) {
      if (!inTableScope(GUMBO_TAG_TR)) return;
      clearToTableRowContext();
      pop();
      mode_ = Mode::inTableBody;
      reprocess_ = true;
      return;
    }
    if (t.end(GUMBO_TAG_TBODY) || t.end(GUMBO_TAG_TFOOT) || t.end(GUMBO_TAG_THEAD)) {
      if (!inTableScope(t.tag->tag) || !inTableScope(GUMBO_TAG_TR)) return;
      clearToTableRowContext();
      pop();
      mode_ = Mode::inTableBody;
      reprocess_ = true;
      return;
    }
    if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                  GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH}))
      return;
    inTable(t);
  }

  void inCell(const Token& t) {
    if (t.end(GUMBO_TAG_TD) || t.end(GUMBO_TAG_TH)) {
      if (!inTableScope(t.tag->tag)) return;
      closeCell(t.tag->tag);
      return;
    }
    if (t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
                                                    GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD,
                                                    GUMBO_TAG_TR})) {
      if (!inTableScope(GUMBO_TAG_TH) && !inTableScope(GUMBO_TAG_TD)) return;
      reprocess_ = true;
      closeCurrentCell();
      return;
    }
    if (t.kind == Kind::end &&
        inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML}))
      return;
    if (t.kind == Kind::end &&
        inSet(t.tag->tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
      if (!inTableScope(t.tag->tag)) return;
      reprocess_ = true;
      closeCurrentCell();
      return;
    }
    inBody(t);
  }

  void inSelect(const Token& t) {
    switch (t.kind) {
      case Kind::character:
        if (t.ch != Ch::nul) insertText();
        return;
      case Kind::doctype:
        return;
      case Kind::comment:
        return appendComment();
      case Kind::eof:
        return inBody(t);
      default:
        break;
    }
    const GumboTag tag = t.tag->tag;
    if (t.kind == Kind::start) {
      switch (tag) {
        case GUMBO_TAG_HTML:
          return inBody(t);
        case GUMBO_TAG_OPTION:
          if (current().html(GUMBO_TAG_OPTION)) pop();
          insert(*t.tag);
          return;
        case GUMBO_TAG_OPTGROUP:
          if (current().html(GUMBO_TAG_OPTION)) pop();
          if (current().html(GUMBO_TAG_OPTGROUP)) pop();
          insert(*t.tag);
          return;
        case GUMBO_TAG_SELECT:
          if (inSelectScope(GUMBO_TAG_SELECT)) closeSelect();
          return;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
          if (!inSelectScope(GUMBO_TAG_SELECT)) return;
          closeSelect();
          reprocess_ = true;
          return;
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_TEMPLATE:
          return inHead(t);
        default:
          return;
      }
    }
    switch (tag) {
      case GUMBO_TAG_OPTGROUP:
        if (current().html(GUMBO_TAG_OPTION) && depth() >= 2 && stack_[depth() - 2].html(GUMBO_TAG_OPTGROUP)) pop();
        if (current().html(GUMBO_TAG_OPTGROUP)) pop();
        return;
      case GUMBO_TAG_OPTION:
        if (current().html(GUMBO_TAG_OPTION)) pop();
        return;
      case GUMBO_TAG_SELECT:
        if (!inSelectScope(GUMBO_TAG_SELECT)) return;
        closeSelect();
        return;
      case GUMBO_TAG_TEMPLATE:
        return inHead(t);
      default:
        return;
    }
  }

  void inSelectInTable(const Token& t) {
    const bool tablePart =
        t.tag && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                                    GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
    if (t.kind == Kind::start && tablePart) {
      closeSelect();
      reprocess_ = true;
      return;
    }
    if (t.kind == Kind::end && tablePart) {
      if (!inTableScope(t.tag->tag)) return;
      closeSelect();
      reprocess_ = true;
      return;
    }
    inSelect(t);
  }

  void switchTemplateMode(Mode m) {
    if (!templateModes_.empty()) templateModes_.pop_back();
    templateModes_.push_back(m);
    mode_ = m;
    reprocess_ = true;
  }

  void inTemplate(const Token& t) {
    switch (t.kind) {
      case Kind::character:
      case Kind::comment:
      case Kind::doctype:
        return inBody(t);
      case Kind::end:
        if (t.is(GUMBO_TAG_TEMPLATE)) return inHead(t);
        return;
      case Kind::eof:
        if (!hasOpen(GUMBO_TAG_TEMPLATE)) return;
        popUntilHTML(GUMBO_TAG_TEMPLATE);
        clearToMarker();
        if (!templateModes_.empty()) templateModes_.pop_back();
        resetInsertionMode();
        reprocess_ = true;
        return;
      case Kind::start:
        break;
    }
    switch (t.tag->tag) {
      case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
      case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TITLE:
        return inHead(t);
      case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD:
        return switchTemplateMode(Mode::inTable);
      case GUMBO_TAG_COL:
        return switchTemplateMode(Mode::inColumnGroup);
      case GUMBO_TAG_TR:
        return switchTemplateMode(Mode::inTableBody);
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return switchTemplateMode(Mode::inRow);
      default:
        return switchTemplateMode(Mode::inBody);
    }
  }

  void afterBody(const Token& t) {
    if ((t.kind == Kind::character && t.ch == Ch::ws) || t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.kind == Kind::comment) return appendComment();
    if (t.kind == Kind::doctype || t.kind == Kind::eof) return;
    if (t.end(GUMBO_TAG_HTML)) {
      mode_ = Mode::afterAfterBody;
      return;
    }
    mode_ = Mode::inBody;
    reprocess_ = true;
  }

  void inFrameset(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return insertText();
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.start(GUMBO_TAG_FRAMESET)) {
      insert(*t.tag);
      return;
    }
    if (t.end(GUMBO_TAG_FRAMESET)) {
      if (current().html(GUMBO_TAG_HTML)) return;
      pop();
      if (!current().html(GUMBO_TAG_FRAMESET)) mode_ = Mode::afterFrameset;
      return;
    }
    if (t.start(GUMBO_TAG_FRAME)) {
      insert(*t.tag);
      pop();
      return;
    }
    if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
  }

  void afterFrameset(const Token& t) {
    if (t.kind == Kind::character && t.ch == Ch::ws) return insertText();
    if (t.kind == Kind::comment) return appendComment();
    if (t.start(GUMBO_TAG_HTML)) return inBody(t);
    if (t.end(GUMBO_TAG_HTML)) {
      mode_ = Mode::afterAfterFrameset;
      return;
    }
    if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
  }

  void afterAfterBody(const Token& t) {
    if (t.kind == Kind::comment) return appendComment();
    if (t.kind == Kind::doctype || (t.kind == Kind::character && t.ch == Ch::ws) || t.start(GUMBO_TAG_HTML))
      return inBody(t);
    if (t.kind == Kind::eof) return;
    mode_ = Mode::inBody;
    reprocess_ = true;
  }

  void afterAfterFrameset(const Token& t) {
    if (t.kind == Kind::comment) return appendComment();
    if (t.kind == Kind::doctype || (t.kind == Kind::character && t.ch == Ch::ws) || t.start(GUMBO_TAG_HTML))
      return inBody(t);
    if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
  }

  void foreign(const Token& t) {
    switch (t.kind) {
      case Kind::character:
        insertText();
        if (t.ch == Ch::other) framesetOk_ = Tri::no;
        return;
      case Kind::comment:
        return appendComment();
      case Kind::doctype:
      case Kind::eof:
        return;
      default:
        break;
    }
    const Tag& tag = *t.tag;
    if (t.kind == Kind::start) {
      if (breaksOutOfForeign(tag)) {
        std::uint64_t k = 0;
        do {
          pop();
          ++k;
        } while (!stack_.empty() && !stop_ && !(current().mathText || current().htmlPoint || current().ns == Ns::html));
        charge(k);
        reprocess_ = true;
        return;
      }
      insert(tag, current().ns);
      if (tag.selfClosing) pop();
      return;
    }
    // An end tag closes the nearest element of that name, looking through foreign elements
    // only; past them the rules of the insertion mode decide.
    std::uint64_t k = 0;
    for (std::size_t i = stack_.size() - 1; i > 0; --i) {
      ++k;
      const Element& e = stack_[i];
      if (i != stack_.size() - 1 && e.ns == Ns::html) break;
      if (scan::equalsIgnoreCase(e.name, scan::originalName(tag.original))) {
        charge(k);
        const std::uint32_t id = e.id;
        popUntil([id](const Element& x) { return x.id == id; });
        return;
      }
    }
    charge(k);
    byMode(mode_, t);
  }

  const MarkupLimits& lim_;
  MarkupTrace* trace_;
  MarkupCheck r_;
  bool stop_ = false;
  std::vector<Element> stack_;
  std::vector<Entry> afl_;
  std::vector<Mode> templateModes_;
  Mode mode_ = Mode::initial;
  Mode original_ = Mode::initial;
  Lex lex_ = Lex::data;
  GumboTag lexTag_ = GUMBO_TAG_UNKNOWN;
  std::string_view doctypeInner_;
  std::uint32_t nextId_ = 1;
  std::uint32_t headId_ = 0;
  std::uint32_t form_ = 0;
  Tri framesetOk_ = Tri::yes;
  bool headSeen_ = false;
  bool quirks_ = true;
  bool foster_ = false;
  bool ignoreLF_ = false;
  bool reprocess_ = false;
  bool textPending_ = false;
  bool tableTextOther_ = false;
};

}  // namespace

MarkupCheck checkMarkup(std::string_view s, const MarkupLimits& limits, MarkupTrace* trace) {
  Model m(limits, trace);
  const std::size_t n = s.size();
  std::size_t i = 0;
  std::size_t tokenStart = 0;  // where the tokenizer begins the next token
  while (!m.stopped()) {
    // (A raw text element's text begins even at the end of the page: it is then empty.)
    if (m.lex() == Lex::plaintext) {
      // Everything after <plaintext> is text, in the insertion mode of the time.
      if (trace) trace->rawTexts.emplace_back(i, n);
      m.characters(s.substr(i), true);
      break;
    }
    if (m.lex() != Lex::data) {
      // The text of a raw text element, to its end tag (read next as a tag) or the end.
      const Lex lex = m.lex();
      const std::size_t end = lex == Lex::script ? scan::scriptTextEnd(s, i)
                                                 : scan::rawTextEnd(s, i, gumbo_normalized_tagname(m.lexTag()));
      if (trace) trace->rawTexts.emplace_back(i, end);
      m.rawText(end - i);
      m.backToData();
      i = tokenStart = end;
      continue;
    }
    if (i >= n) break;
    const std::size_t lt = scan::nextMarkup(s, i);
    if (lt > i) {
      m.characters(s.substr(i, lt - i));
      tokenStart = lt;
    }
    if (lt >= n || m.stopped()) break;
    i = lt;
    const char c = s[i + 1];
    if (scan::isAlpha(c) || (c == '/' && scan::isAlpha(s[i + 2]))) {
      Tag t;
      t.at = i;
      const bool end = c == '/';
      const std::size_t next = scan::readTag(s, i + (end ? 2 : 1), end, t);
      if (next == std::string_view::npos) break;  // the page ends inside the tag: dropped
      t.original = s.substr(tokenStart, next - tokenStart);
      i = tokenStart = next;
      if (end) {
        m.endTag(t);
      } else {
        m.startTag(t);
      }
    } else if (c == '/' && s[i + 2] == '>') {
      i += 3;
    } else if (c == '!' && s.substr(i + 2, 2) == "--") {
      const std::size_t end = scan::commentEnd(s, i + 4);
      if (trace) trace->comments.emplace_back(i, end);
      m.comment();
      i = tokenStart = end;
    } else if (c == '!' && scan::equalsIgnoreCase(s.substr(i + 2, 7), "DOCTYPE")) {
      const std::size_t close = s.find('>', i + 9);
      const std::size_t end = close == std::string_view::npos ? n : close;
      m.doctype(s.substr(i + 9, end - (i + 9)));
      i = tokenStart = close == std::string_view::npos ? n : close + 1;
    } else if (c == '!' && m.currentForeign() && s.substr(i + 2, 7) == "[CDATA[") {
      const std::size_t close = s.find("]]>", i + 9);
      const std::size_t end = close == std::string_view::npos ? n : close;
      m.cdataText(s.substr(i + 9, end - (i + 9)));
      i = tokenStart = close == std::string_view::npos ? n : close + 3;
    } else {
      // A bogus comment: "<!", "<?" or "</" and a character that starts no name, to ">".
      const std::size_t close = s.find('>', i + 2);
      const std::size_t end = close == std::string_view::npos ? n : close + 1;
      if (trace) trace->comments.emplace_back(i, end);
      m.comment();
      i = tokenStart = end;
    }
  }
  if (!m.stopped()) m.eof();
  return m.result();
}

}  // namespace quorvan::parse
