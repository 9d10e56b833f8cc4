#pragma once
// The markup check's model of the HTML parser's tree construction: the parser's state, kept to
// what steers it (the stack of open elements, the list of active formatting elements, the
// insertion modes and their flags, never the tree), taken through the page token by token.
// Each insertion mode follows the parser's own rules (which differ from today's HTML standard
// in places: the adoption agency, end tags of unknown elements, the templates). Every scan the
// parser makes is counted as work; the model's own loops are counted as steps. The state and
// the algorithms on it are in markup_model.cpp, the insertion modes in markup_modes.cpp.
#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/markup_check.h"
#include "parse/markup_scan.h"
#include "parse/markup_tags.h"

namespace quorvan::parse::markup {

using scan::Tag;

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
  bool space() const { return kind == Kind::character && ch == Ch::ws; }
  bool start(GumboTag t) const { return kind == Kind::start && tag->tag == t; }
  bool end(GumboTag t) const { return kind == Kind::end && tag->tag == t; }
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

// Deeper than real pages go (they stay below 100): past the work limit, such a page is refused
// as nested too deep.
inline constexpr std::int64_t kDeepPage = 512;
// What a step of the parser's scans counts as work, against a step of its plainest loop.
inline constexpr std::uint64_t kScanStep = 10;
// A token handled again more often than this is a mistake of the model, never of a page.
inline constexpr std::size_t kMaxReprocess = 64;

// The parser's state through the page; the tokenizer's loop (markup_check.cpp) hands it each
// token and asks it what the tokenizer reads next.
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
  void characters(std::string_view run, bool plaintext = false);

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
  void charge(std::uint64_t n) { count(n, n * kScanStep); }
  // A step of one of the parser's plain loops (looking for an element in a list), which the
  // check takes as well.
  void step(std::uint64_t n) { count(n, n); }
  // A step of the parser's that the check only counts.
  void estimate(std::uint64_t n) {
    r_.work += n;
    if (r_.work > lim_.maxWork) refuseTooMuch();
  }
  void count(std::uint64_t steps, std::uint64_t work) {
    r_.steps += steps;
    estimate(work);
    if (r_.steps > lim_.maxSteps) refuseTooMuch();
  }
  void refuseTooMuch() { refuse(r_.depth >= kDeepPage ? kTooDeepMessage : kTooComplexMessage); }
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

  Element make(GumboTag tag, Ns ns, const Tag* t);
  void push(const Element& e, bool reconstructing = false);
  const Element& insert(const Tag& t, Ns ns = Ns::html) {
    push(make(t.tag, ns, &t));
    return current();
  }
  void insertImplied(GumboTag tag) { push(make(tag, Ns::html, nullptr)); }
  // A void element: inserted and popped at once.
  void insertVoid(const Tag& t) {
    insert(t);
    pop();
  }
  void noteDepth() { r_.depth = std::max(r_.depth, static_cast<std::int64_t>(depth())); }

  // The parser never pops its root before the end of the page: a page that would make it (a
  // pop past the bottom of the stack, or of the <html> element) has led it into a state that
  // its own asserts end the program in, and is refused.
  void pop() {
    if (stack_.size() <= 1) return refuse(kTooComplexMessage);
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

  // Where the item with the id stands in the stack or the list (-1: nowhere), and taking one
  // out: the parser's plain loops, a step for each item looked at or moved.
  template <class Item>
  std::ptrdiff_t indexOf(const std::vector<Item>& items, std::uint32_t id) {
    for (std::size_t k = 0; k < items.size(); ++k)
      if (items[k].id == id) {
        step(k + 1);
        return static_cast<std::ptrdiff_t>(k);
      }
    step(items.size());
    return -1;
  }
  template <class Item>
  void eraseAt(std::vector<Item>& items, std::size_t k) {
    step(items.size() - k);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
  }
  std::ptrdiff_t stackIndexOf(std::uint32_t id) { return indexOf(stack_, id); }
  void stackErase(std::size_t k) { eraseAt(stack_, k); }
  void stackRemove(std::uint32_t id) {
    if (const std::ptrdiff_t k = stackIndexOf(id); k >= 0) stackErase(static_cast<std::size_t>(k));
  }

  // ---- scopes ----

  // The element nearest the top of the stack that passes want, unless one that passes
  // boundary comes first (-1); each element looked at is a step of the parser's scan.
  template <class Want, class Boundary>
  std::ptrdiff_t scanStack(Want want, Boundary boundary) {
    std::uint64_t k = 0;
    std::ptrdiff_t found = -1;
    for (std::size_t i = stack_.size(); i-- > 0;) {
      ++k;
      const Element& e = stack_[i];
      if (want(e)) {
        found = static_cast<std::ptrdiff_t>(i);
        break;
      }
      if (boundary(e)) break;
    }
    charge(k);
    return found;
  }
  template <class Want, class Boundary>
  bool scopeScan(Want want, Boundary boundary) {
    return scanStack(want, boundary) >= 0;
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
  void closeListItem(bool li);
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
  void closeTemplate() {
    popUntilHTML(GUMBO_TAG_TEMPLATE);
    clearToMarker();
    if (!templateModes_.empty()) templateModes_.pop_back();
    resetInsertionMode();
  }
  void closeCaption() {
    popUntilHTML(GUMBO_TAG_CAPTION);
    clearToMarker();
    mode_ = Mode::inTable;
  }
  void closeTableBody() {
    clearToTableBodyContext();
    pop();
    mode_ = Mode::inTable;
  }
  void closeRow() {
    clearToTableRowContext();
    pop();
    mode_ = Mode::inTableBody;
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

  // The parser looks at each element's tag only, whatever its namespace. A mode chosen by a
  // foreign element of such a name (a MathML <select> under a table) has no element of its own
  // on the stack, which the parser's next steps in that mode assume: such a page is refused.
  void resetInsertionMode();

  // ---- the list of active formatting elements ----

  std::ptrdiff_t listIndexOf(std::uint32_t id) { return indexOf(afl_, id); }
  void listErase(std::size_t k) { eraseAt(afl_, k); }
  void pushMarker() { afl_.push_back(Entry{}); }
  void clearToMarker();
  // Adds the element just inserted from t. At most three entries with the same tag and
  // attributes follow the last marker: the parser removes the earliest of them.
  void addFormatting(const Tag& t);
  bool isOpen(std::uint32_t id) { return stackIndexOf(id) >= 0; }

  Element cloneOf(const Entry& e);
  // Formatting elements closed by an end tag of an ancestor open again before the next text or
  // inline element.
  void reconstruct();
  std::ptrdiff_t lastInList(GumboTag t);
  // The adoption agency: an end tag of a formatting element.
  void adopt(GumboTag subject);

  // ---- tokens ----
  // A token, handled again as long as a rule says so.
  void process(Token t);
  // To the current insertion mode, or to the rules of foreign content.
  void dispatch(const Token& t);
  void byMode(Mode m, const Token& t);
  void appendComment();
  // The generic raw text and RCDATA algorithm: the element, then the tokenizer's raw state.
  void rawElement(const Tag& t, Lex lex);
  void mergeAttributes(Element& e, const Tag& t);
  // The element of a formatting tag, after the formatting elements closed before it.
  void insertFormatting(const Tag& t) {
    reconstruct();
    insert(t);
    addFormatting(t);
  }
  void reprocessIn(Mode m) {
    mode_ = m;
    reprocess_ = true;
  }
  // The first rules of the modes in and after the head, in a column group and of a frameset:
  // white space is text, a doctype is dropped, a comment appended and <html> goes as in body.
  // True when they took the token.
  bool headCommon(const Token& t);
  // In the table and select modes, a token that is no tag and no character: a doctype is
  // dropped, a comment appended, and the end of the page goes as in body.
  void otherTokens(const Token& t);
  void switchTemplateMode(Mode m);

  // The insertion modes.
  void initial(const Token& t);
  void beforeHtml(const Token& t);
  void beforeHead(const Token& t);
  void inHead(const Token& t);
  void inHeadNoscript(const Token& t);
  void afterHead(const Token& t);
  void inBody(const Token& t);
  void bodyStart(const Token& t);
  void bodyEnd(const Token& t);
  void text(const Token& t);
  void inTable(const Token& t);
  void inTableText(const Token& t);
  void inCaption(const Token& t);
  void inColumnGroup(const Token& t);
  void inTableBody(const Token& t);
  void inRow(const Token& t);
  void inCell(const Token& t);
  void inSelect(const Token& t);
  void inSelectInTable(const Token& t);
  void inTemplate(const Token& t);
  void afterBody(const Token& t);
  void inFrameset(const Token& t);
  void afterFrameset(const Token& t);
  void afterAfterBody(const Token& t);
  void afterAfterFrameset(const Token& t);
  // Tokens below a foreign (SVG or MathML) element.
  void foreign(const Token& t);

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

}  // namespace quorvan::parse::markup
