// The nesting check before parsing: a tokenizer as the parser's, and the tree construction
// rules that change the stack of open elements, kept to what they do to that stack. Where a
// rule depends on more than the check knows, it takes the reading that gives the deeper stack
// and the longer scans: the estimate errs only upwards. Everything the parser's scans walk is
// counted as work, and every step of the check itself is counted too.
#include "parse/markup_check.h"

#include "core/ascii_case.h"

#include <gumbo.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvan::parse {
namespace {

enum class Ns : std::uint8_t { html, svg, math };

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

// Elements that never hold content: the parser inserts and pops them at once.
bool isVoid(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

bool isFormatting(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

// The parser's "special" elements, and some more: a larger set only stops the scans that
// look for them earlier, which leaves more elements open.
bool isSpecialHTML(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_APPLET: case GUMBO_TAG_AREA: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EMBED: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_HTML: case GUMBO_TAG_IFRAME: case GUMBO_TAG_IMAGE: case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_ISINDEX: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LI:
    case GUMBO_TAG_LINK: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN: case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_MENU: case GUMBO_TAG_MENUITEM: case GUMBO_TAG_META: case GUMBO_TAG_NAV:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PARAM: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_PRE:
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_SECTION: case GUMBO_TAG_SELECT: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TR: case GUMBO_TAG_TRACK:
    case GUMBO_TAG_UL: case GUMBO_TAG_WBR: case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

// Start tags that close an open <p> first ("close a p element" when one is in button scope).
bool closesParagraph(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_FORM:
    case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_XMP: case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      return true;
    default:
      return false;
  }
}

bool isHeading(GumboTag t) {
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 || t == GUMBO_TAG_H5 ||
         t == GUMBO_TAG_H6;
}

bool isTableSection(GumboTag t) { return t == GUMBO_TAG_TBODY || t == GUMBO_TAG_THEAD || t == GUMBO_TAG_TFOOT; }
bool isCell(GumboTag t) { return t == GUMBO_TAG_TD || t == GUMBO_TAG_TH; }

// Tags that end an open <rb>, <rp>, <rt>, <rtc>, <p>, <li> ... when an end is implied.
bool isImpliedEnd(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_DD: case GUMBO_TAG_DT: case GUMBO_TAG_LI: case GUMBO_TAG_OPTION: case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_P: case GUMBO_TAG_RB: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_RTC:
      return true;
    default:
      return false;
  }
}

// Start tags whose content the tokenizer reads as text up to the matching end tag.
enum class Raw { none, text, plaintext };

Raw rawKind(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_XMP: case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TITLE:
      return Raw::text;
    case GUMBO_TAG_PLAINTEXT:
      return Raw::plaintext;
    default:
      return Raw::none;
  }
}

struct Open {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  Ns ns = Ns::html;
  bool htmlPoint = false;    // an HTML integration point: its child start tags follow the HTML rules
  std::uint32_t active = 0;  // 1 + id of its entry in the list of active formatting elements, or 0
  std::string_view name;  // as written; compared without case for tags the parser does not know

  bool is(GumboTag t) const { return ns == Ns::html && tag == t; }
  bool mathText() const {
    return ns == Ns::math && (tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN ||
                              tag == GUMBO_TAG_MS || tag == GUMBO_TAG_MTEXT);
  }
  bool special() const { return ns != Ns::html || isSpecialHTML(tag); }
  // Ends a scan for an element "in scope" (every foreign element does here).
  bool scopeBoundary() const {
    return ns != Ns::html || tag == GUMBO_TAG_APPLET || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_HTML ||
           tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_MARQUEE ||
           tag == GUMBO_TAG_OBJECT || tag == GUMBO_TAG_TEMPLATE;
  }
  bool tableBoundary() const {
    return ns == Ns::html && (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE);
  }
};

struct ActiveEntry {
  bool marker = false;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  std::uint64_t signature = 0;
  std::uint64_t attributes = 0;
  std::uint32_t id = 0;  // its element is on the stack while open_[id] is set
};

struct TagToken {
  std::string_view name;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  bool end = false;
  bool selfClosing = false;
  std::uint64_t attributes = 0;
  std::uint64_t signature = 0;
  bool fontAttribute = false;  // color, face or size: a <font> that leaves foreign content
  bool htmlEncoding = false;   // encoding is text/html or application/xhtml+xml
  bool encodingReference = false;
};

enum class Scope { normal, button, listItem, table };

// Deeper than real pages go (they stay below 100): past the step limit, such a page is
// refused as nested too deep.
constexpr std::int64_t kDeepPage = 512;

class Model {
 public:
  explicit Model(const MarkupLimits& limits) : lim_(limits) {
    stack_.reserve(64);
    // The parser always makes <html>, <head> and <body>; the page's content goes below <body>.
    push(GUMBO_TAG_HTML, Ns::html, {});
    push(GUMBO_TAG_BODY, Ns::html, {});
    r_.nodes += 1;  // <head>
  }

  bool stopped() const { return stop_; }
  MarkupCheck result() { return std::move(r_); }

  void text() {
    if (!charge(1) || !count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage)) return;
    if (tables_ > 0) charge(depth());  // text in a table looks for the table to put it before
    if (!selectMode()) reconstruct();
  }

  void rawText() {
    charge(1);
    count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
  }

  void comment() {
    charge(1);
    count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
  }

  // A whole tag token; returns what the tokenizer reads next.
  Raw tag(const TagToken& t) {
    // Most tags make the parser walk its stack of open elements once (scope tests, the
    // current template mode, the insertion point): counted for every tag.
    if (!charge(1 + t.attributes + static_cast<std::uint64_t>(depth())) || !count(r_.attributes, t.attributes, lim_.maxAttributes, kTooLargeMessage))
      return Raw::none;
    // The parser drops a repeated attribute after comparing its name with all before it.
    if (t.attributes > 1 && !charge(t.attributes * (t.attributes - 1) / 2)) return Raw::none;
    if (t.end) {
      endTag(t);
      return Raw::none;
    }
    return startTag(t);
  }

 private:
  std::int64_t depth() const { return static_cast<std::int64_t>(stack_.size()); }
  const Open& top() const { return stack_.back(); }

  void refuse(std::string_view why) {
    if (!stop_) r_.status = fail(std::string(why));
    stop_ = true;
  }

  bool charge(std::uint64_t steps) {
    r_.work += steps;
    // Steps spent walking a stack hundreds of levels deep are the cost of that nesting.
    if (r_.work > lim_.maxWork) refuse(r_.depth >= kDeepPage ? kTooDeepMessage : kTooComplexMessage);
    return !stop_;
  }

  bool count(std::uint64_t& counter, std::uint64_t n, std::uint64_t limit, std::string_view why) {
    counter += n;
    if (counter > limit) refuse(why);
    return !stop_;
  }

  // The parser is in a select insertion mode when the nearest open select is above the
  // nearest open template.
  bool selectMode() const {
    return !selects_.empty() && (templates_.empty() || selects_.back() > templates_.back());
  }

  // ---- the stack of open elements ----

  void push(GumboTag tag, Ns ns, const TagToken& t, std::uint32_t active = 0) {
    Open o;
    o.tag = tag;
    o.ns = ns;
    o.name = t.name;
    o.active = active;
    o.htmlPoint = (ns == Ns::svg && (tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE)) ||
                  (ns == Ns::math && tag == GUMBO_TAG_ANNOTATION_XML && t.htmlEncoding);
    stack_.push_back(o);
    track(o, +1);
    if (depth() > r_.depth) r_.depth = depth();
    if (depth() > lim_.maxDepth) refuse(kTooDeepMessage);
    count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
  }

  // Keeps the count of open tables and the places of open selects and templates; an element
  // leaves the stack only from the top except through erase, which recounts.
  void track(const Open& o, int d) {
    if (o.ns != Ns::html) return;
    if (o.tag == GUMBO_TAG_TABLE) tables_ += d;
    std::vector<std::size_t>* places = o.tag == GUMBO_TAG_SELECT     ? &selects_
                                       : o.tag == GUMBO_TAG_TEMPLATE ? &templates_
                                                                     : nullptr;
    if (!places) return;
    if (d > 0) places->push_back(stack_.size() - 1);
    else if (!places->empty()) places->pop_back();
  }

  void recount() {
    tables_ = 0;
    selects_.clear();
    templates_.clear();
    for (std::size_t k = 0; k < stack_.size(); ++k) {
      const Open& o = stack_[k];
      if (o.ns != Ns::html) continue;
      if (o.tag == GUMBO_TAG_TABLE) ++tables_;
      if (o.tag == GUMBO_TAG_SELECT) selects_.push_back(k);
      if (o.tag == GUMBO_TAG_TEMPLATE) templates_.push_back(k);
    }
  }

  void pop() {
    const Open o = stack_.back();
    stack_.pop_back();
    track(o, -1);
    if (o.active) open_[o.active - 1] = 0;
  }

  // Pops up to and including the element at index i.
  void popThrough(std::size_t i) {
    while (stack_.size() > i) pop();
  }

  void erase(std::size_t i) {
    charge(depth());
    const Open o = stack_[i];
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
    recount();
    if (o.active) open_[o.active - 1] = 0;
  }

  // Index of the nearest open element that passes want, scanning down from the current node
  // and stopping at a scope boundary; -1 when there is none in scope.
  template <class Want>
  std::ptrdiff_t inScope(Want want, Scope scope) {
    std::uint64_t steps = 0;
    std::ptrdiff_t found = -1;
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++steps;
      const Open& o = stack_[k];
      if (want(o)) {
        found = static_cast<std::ptrdiff_t>(k);
        break;
      }
      const bool boundary = scope == Scope::table ? o.tableBoundary()
                            : o.scopeBoundary() || (scope == Scope::button && o.is(GUMBO_TAG_BUTTON)) ||
                                  (scope == Scope::listItem && (o.is(GUMBO_TAG_OL) || o.is(GUMBO_TAG_UL)));
      if (boundary) break;
    }
    charge(steps);
    return found;
  }

  std::ptrdiff_t inScope(GumboTag t, Scope scope) {
    return inScope([t](const Open& o) { return o.is(t); }, scope);
  }

  bool popThroughInScope(GumboTag t, Scope scope) {
    const std::ptrdiff_t i = inScope(t, scope);
    if (i < 0) return false;
    popThrough(static_cast<std::size_t>(i));
    return true;
  }

  void closeParagraph() { popThroughInScope(GUMBO_TAG_P, Scope::button); }

  // ---- the list of active formatting elements ----

  bool isOpen(const ActiveEntry& e) const { return !e.marker && open_[e.id]; }

  void removeActive(std::uint32_t id) {
    charge(active_.size());
    for (std::size_t k = active_.size(); k-- > 0;)
      if (!active_[k].marker && active_[k].id == id) {
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k));
        return;
      }
  }

  void pushMarker() {
    ActiveEntry m;
    m.marker = true;
    active_.push_back(m);
  }

  void clearToMarker() {
    while (!active_.empty()) {
      const bool marker = active_.back().marker;
      active_.pop_back();
      if (marker) break;
    }
  }

  // The entry of the last element named t after the last marker, or -1.
  std::ptrdiff_t lastActive(GumboTag t) {
    std::uint64_t steps = 0;
    std::ptrdiff_t found = -1;
    for (std::size_t k = active_.size(); k-- > 0;) {
      ++steps;
      if (active_[k].marker) break;
      if (active_[k].tag == t) {
        found = static_cast<std::ptrdiff_t>(k);
        break;
      }
    }
    charge(steps);
    return found;
  }

  // Formatting elements closed by an end tag of an ancestor are opened again before the next
  // text or inline element.
  void reconstruct() {
    if (active_.empty() || active_.back().marker || isOpen(active_.back())) return;
    std::size_t k = active_.size();
    while (k > 0 && !active_[k - 1].marker && !isOpen(active_[k - 1])) --k;
    charge(active_.size() - k);
    for (; k < active_.size() && !stop_; ++k) {
      open_[active_[k].id] = 1;
      push(active_[k].tag, Ns::html, TagToken{}, active_[k].id + 1);
      count(r_.attributes, active_[k].attributes, lim_.maxAttributes, kTooLargeMessage);  // copied
    }
  }

  void pushFormatting(const TagToken& t) {
    // At most three entries with the same name and attributes after the last marker; the
    // parser compares the attributes of every entry with the same name.
    std::size_t same = 0;
    std::ptrdiff_t earliest = -1;
    std::uint64_t steps = 0;
    for (std::size_t k = active_.size(); k-- > 0;) {
      const ActiveEntry& e = active_[k];
      if (e.marker) break;
      ++steps;
      if (e.tag != t.tag) continue;
      steps += (t.attributes + 1) * (e.attributes + 1);
      if (e.signature == t.signature && e.attributes == t.attributes) {
        ++same;
        earliest = static_cast<std::ptrdiff_t>(k);
      }
    }
    if (!charge(steps)) return;
    if (same >= 3) active_.erase(active_.begin() + earliest);
    ActiveEntry e;
    e.tag = t.tag;
    e.signature = t.signature;
    e.attributes = t.attributes;
    e.id = static_cast<std::uint32_t>(open_.size());
    open_.push_back(1);
    active_.push_back(e);
    push(t.tag, Ns::html, t, e.id + 1);
  }

  // The adoption agency: an end tag of a formatting element (or <a>, <nobr> opening again).
  // Returns false when the list has no such element, so the end tag is an ordinary one.
  bool adopt(GumboTag t) {
    for (int outer = 0; outer < 8 && !stop_; ++outer) {
      const std::ptrdiff_t fe = lastActive(t);
      if (fe < 0) return outer > 0;
      const std::uint32_t id = active_[static_cast<std::size_t>(fe)].id;
      std::ptrdiff_t at = -1;
      charge(depth());
      for (std::size_t k = stack_.size(); k-- > 0;)
        if (stack_[k].active == id + 1) {
          at = static_cast<std::ptrdiff_t>(k);
          break;
        }
      if (at < 0) {
        active_.erase(active_.begin() + fe);
        return true;
      }
      if (inScope([id](const Open& o) { return o.active == id + 1; }, Scope::normal) < 0) return true;
      std::size_t fb = static_cast<std::size_t>(at) + 1;
      while (fb < stack_.size() && !stack_[fb].special()) ++fb;
      if (fb == stack_.size()) {
        popThrough(static_cast<std::size_t>(at));
        removeActive(id);
        return true;
      }
      // Elements between that are not formatting ones leave the stack; the formatting element
      // moves to just inside the furthest block.
      std::uint64_t clones = 1;  // the formatting element, and up to three between
      for (std::size_t k = fb - 1; k > static_cast<std::size_t>(at); --k)
        if (!stack_[k].active) {
          erase(k);
          --fb;
        } else if (clones < 4) {
          ++clones;
        }
      count(r_.nodes, clones, lim_.maxNodes, kTooLargeMessage);
      count(r_.attributes, clones * active_[static_cast<std::size_t>(fe)].attributes, lim_.maxAttributes,
            kTooLargeMessage);
      Open moved = stack_[static_cast<std::size_t>(at)];
      stack_.erase(stack_.begin() + at);
      --fb;
      stack_.insert(stack_.begin() + static_cast<std::ptrdiff_t>(fb) + 1, moved);
      recount();
      charge(depth() + active_.size());
    }
    return true;
  }

  // ---- start tags ----

  Raw startTag(const TagToken& t) {
    if (stack_.empty()) return Raw::none;
    const Open& cur = top();
    const bool html = cur.ns == Ns::html || cur.htmlPoint ||
                      (cur.mathText() && t.tag != GUMBO_TAG_MGLYPH && t.tag != GUMBO_TAG_MALIGNMARK) ||
                      (cur.ns == Ns::math && cur.tag == GUMBO_TAG_ANNOTATION_XML && t.tag == GUMBO_TAG_SVG);
    if (!html) return foreignStart(t);
    return htmlStart(t);
  }

  Raw foreignStart(const TagToken& t) {
    if (breaksOut(t)) {
      // Back to the nearest HTML element or integration point, then as HTML.
      std::uint64_t steps = 0;
      while (depth() > 1) {
        const Open& o = top();
        if (o.ns == Ns::html || o.htmlPoint || o.mathText()) break;
        pop();
        ++steps;
      }
      charge(steps);
      return htmlStart(t);
    }
    const Ns ns = top().ns;
    if (ns == Ns::math && t.tag == GUMBO_TAG_ANNOTATION_XML && t.encodingReference) {
      refuse(kTooComplexMessage);  // an encoding written with character references
      return Raw::none;
    }
    push(t.tag, ns, t);
    if (t.selfClosing) pop();
    return Raw::none;
  }

  static bool breaksOut(const TagToken& t) {
    switch (t.tag) {
      case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR:
      case GUMBO_TAG_CENTER: case GUMBO_TAG_CODE: case GUMBO_TAG_DD: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
      case GUMBO_TAG_DT: case GUMBO_TAG_EM: case GUMBO_TAG_EMBED: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
      case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD:
      case GUMBO_TAG_HR: case GUMBO_TAG_I: case GUMBO_TAG_IMG: case GUMBO_TAG_LI: case GUMBO_TAG_LISTING:
      case GUMBO_TAG_MENU: case GUMBO_TAG_META: case GUMBO_TAG_NOBR: case GUMBO_TAG_OL: case GUMBO_TAG_P:
      case GUMBO_TAG_PRE: case GUMBO_TAG_RUBY: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN:
      case GUMBO_TAG_STRONG: case GUMBO_TAG_STRIKE: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP:
      case GUMBO_TAG_TABLE: case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_UL: case GUMBO_TAG_VAR:
        return true;
      case GUMBO_TAG_FONT:
        return t.fontAttribute;
      default:
        return false;
    }
  }

  // The tokenizer's raw text states follow only start tags that the current insertion mode
  // inserts; in a <select> or a frameset most of them are dropped and their content is markup.
  // Once a page has opened a <select>, the check no longer trusts itself to know when the
  // parser is in one, and reads the content of the others as markup: a shallower reading
  // would be the risk, a deeper one is only an estimate on the safe side.
  Raw raw(GumboTag tag) const {
    const Raw r = rawKind(tag);
    if (r == Raw::none) return r;
    if (frameset_) return tag == GUMBO_TAG_NOFRAMES ? r : Raw::none;
    if (selectSeen_ && tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_TEXTAREA) return Raw::none;
    return r;
  }

  Raw htmlStart(const TagToken& t) {
    const GumboTag tag = t.tag;
    if (frameset_) {
      // A frameset takes only frames; the check keeps every other element open.
      if (isVoid(tag)) {
        count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
        return Raw::none;
      }
      if (tag == GUMBO_TAG_NOFRAMES) {
        count(r_.nodes, 2, lim_.maxNodes, kTooLargeMessage);
        return Raw::text;
      }
      push(tag, Ns::html, t);
      return Raw::none;
    }
    if (selectMode()) return selectStart(t);

    switch (tag) {
      case GUMBO_TAG_HTML:
      case GUMBO_TAG_BODY:
        // Their attributes are added to the existing element, each checked against those there.
        charge(t.attributes * (merged_ + t.attributes));
        merged_ += t.attributes;
        return Raw::none;
      case GUMBO_TAG_HEAD:
        return Raw::none;
      case GUMBO_TAG_FRAMESET:
        frameset_ = true;
        push(tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_TEMPLATE:
        push(tag, Ns::html, t);
        pushMarker();
        return Raw::none;
      case GUMBO_TAG_LI:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT: {
        // An open item of the same kind ends, unless a block other than <address>, <div> or
        // <p> stands between.
        std::uint64_t steps = 0;
        for (std::size_t k = stack_.size(); k-- > 0;) {
          ++steps;
          const Open& o = stack_[k];
          const bool same = tag == GUMBO_TAG_LI ? o.is(GUMBO_TAG_LI) : (o.is(GUMBO_TAG_DD) || o.is(GUMBO_TAG_DT));
          if (same) {
            popThrough(k);
            break;
          }
          if (o.special() && !o.is(GUMBO_TAG_ADDRESS) && !o.is(GUMBO_TAG_DIV) && !o.is(GUMBO_TAG_P)) break;
        }
        charge(steps);
        closeParagraph();
        push(tag, Ns::html, t);
        return Raw::none;
      }
      case GUMBO_TAG_BUTTON:
        popThroughInScope(GUMBO_TAG_BUTTON, Scope::normal);
        reconstruct();
        push(tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_A:
        if (lastActive(GUMBO_TAG_A) >= 0) {
          adopt(GUMBO_TAG_A);
          const std::ptrdiff_t left = lastActive(GUMBO_TAG_A);
          if (left >= 0) {
            const std::uint32_t id = active_[static_cast<std::size_t>(left)].id;
            active_.erase(active_.begin() + left);
            charge(depth());
            for (std::size_t k = stack_.size(); k-- > 0;)
              if (stack_[k].active == id + 1) {
                erase(k);
                break;
              }
          }
        }
        reconstruct();
        pushFormatting(t);
        return Raw::none;
      case GUMBO_TAG_NOBR:
        reconstruct();
        if (inScope(GUMBO_TAG_NOBR, Scope::normal) >= 0) {
          adopt(GUMBO_TAG_NOBR);
          reconstruct();
        }
        pushFormatting(t);
        return Raw::none;
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT:
        reconstruct();
        push(tag, Ns::html, t);
        pushMarker();
        return Raw::none;
      case GUMBO_TAG_SELECT:
        reconstruct();
        push(tag, Ns::html, t);
        selectSeen_ = true;
        return Raw::none;
      case GUMBO_TAG_ISINDEX:
        // The parser writes out a small form (a label in a form) in its place and closes it.
        push(GUMBO_TAG_FORM, Ns::html, {});
        push(GUMBO_TAG_LABEL, Ns::html, {});
        pop();
        pop();
        count(r_.nodes, 5, lim_.maxNodes, kTooLargeMessage);
        return Raw::none;
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        if (top().is(GUMBO_TAG_OPTION)) pop();
        reconstruct();
        push(tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT:
        if (inScope(GUMBO_TAG_RUBY, Scope::normal) >= 0) {
          while (depth() > 2 && isImpliedEnd(top().tag) && top().ns == Ns::html &&
                 !((tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT) && top().tag == GUMBO_TAG_RTC))
            pop();
        }
        push(tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_MATH:
      case GUMBO_TAG_SVG:
        reconstruct();
        push(tag, tag == GUMBO_TAG_MATH ? Ns::math : Ns::svg, t);
        if (t.selfClosing) pop();
        return Raw::none;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_COL:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        tableStart(t);
        return Raw::none;
      case GUMBO_TAG_TABLE:
        if (tables_ > 0) {
          // In a table (not in a cell, caption or template) a new table ends the open one.
          const std::ptrdiff_t ctx = tableContext();
          const GumboTag at = ctx >= 0 ? stack_[static_cast<std::size_t>(ctx)].tag : GUMBO_TAG_UNKNOWN;
          if (at == GUMBO_TAG_TABLE || at == GUMBO_TAG_TR || isTableSection(at) || at == GUMBO_TAG_COLGROUP) {
            const std::ptrdiff_t table = inScope(GUMBO_TAG_TABLE, Scope::table);
            if (table >= 0) popThrough(static_cast<std::size_t>(table));
          }
        }
        push(tag, Ns::html, t);
        return Raw::none;
      default:
        break;
    }

    if (isHeading(tag)) {
      closeParagraph();
      if (top().ns == Ns::html && isHeading(top().tag)) pop();
      push(tag, Ns::html, t);
      return Raw::none;
    }
    if (closesParagraph(tag)) {
      closeParagraph();
      if (isVoid(tag)) {
        count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
        return Raw::none;
      }
      push(tag, Ns::html, t);
      const Raw r = raw(tag);
      if (r != Raw::none) pop();
      return r;
    }
    if (isFormatting(tag)) {
      reconstruct();
      pushFormatting(t);
      return Raw::none;
    }
    if (isVoid(tag)) {
      reconstruct();
      count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
      return Raw::none;
    }
    const Raw r = raw(tag);
    if (r != Raw::none) {
      // Raw text elements hold only text: inserted, then closed at their end tag.
      count(r_.nodes, 2, lim_.maxNodes, kTooLargeMessage);
      return r;
    }
    reconstruct();
    push(tag, Ns::html, t);
    return Raw::none;
  }

  Raw selectStart(const TagToken& t) {
    switch (t.tag) {
      case GUMBO_TAG_OPTION:
        if (top().is(GUMBO_TAG_OPTION)) pop();
        push(t.tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_OPTGROUP:
        if (top().is(GUMBO_TAG_OPTION)) pop();
        if (top().is(GUMBO_TAG_OPTGROUP)) pop();
        push(t.tag, Ns::html, t);
        return Raw::none;
      case GUMBO_TAG_SELECT:
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA: {
        // They close the select (the parser keeps only options above it: what the check
        // kept open above it are tags the parser dropped).
        const std::ptrdiff_t s = lastOpen(GUMBO_TAG_SELECT);
        if (s < 0) return Raw::none;
        popThrough(static_cast<std::size_t>(s));
        if (t.tag == GUMBO_TAG_SELECT) return Raw::none;
        return htmlStart(t);
      }
      case GUMBO_TAG_SCRIPT:
        count(r_.nodes, 2, lim_.maxNodes, kTooLargeMessage);
        return Raw::text;
      case GUMBO_TAG_TEMPLATE:
        push(t.tag, Ns::html, t);
        pushMarker();
        return Raw::none;
      default:
        // The parser drops other start tags here, or in a table closes the <select> first;
        // the check keeps them open, which can only read the page as deeper.
        if (isVoid(t.tag)) {
          count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
          return Raw::none;
        }
        push(t.tag, Ns::html, t);
        return Raw::none;
    }
  }

  // The nearest element that decides the table insertion modes: a template, cell, row,
  // section, caption, column group or table; -1 outside any of them.
  std::ptrdiff_t tableContext() {
    std::uint64_t steps = 0;
    std::ptrdiff_t found = -1;
    for (std::size_t k = stack_.size(); k-- > 0;) {
      ++steps;
      const Open& o = stack_[k];
      if (o.ns != Ns::html) continue;
      if (o.tag == GUMBO_TAG_HTML) break;
      if (o.tag == GUMBO_TAG_TEMPLATE || isCell(o.tag) || o.tag == GUMBO_TAG_TR || isTableSection(o.tag) || o.tag == GUMBO_TAG_CAPTION ||
          o.tag == GUMBO_TAG_COLGROUP || o.tag == GUMBO_TAG_TABLE) {
        found = static_cast<std::ptrdiff_t>(k);
        break;
      }
    }
    charge(steps);
    return found;
  }

  void closeCell() {
    const std::ptrdiff_t cell = inScope([](const Open& o) { return o.is(GUMBO_TAG_TD) || o.is(GUMBO_TAG_TH); },
                                        Scope::table);
    if (cell < 0) return;
    popThrough(static_cast<std::size_t>(cell));
    clearToMarker();
  }

  void tableStart(const TagToken& t) {
    const GumboTag tag = t.tag;
    if (tableContext() < 0) return;  // outside a table the parser drops them
    closeCell();
    const std::ptrdiff_t caption = inScope(GUMBO_TAG_CAPTION, Scope::table);
    if (caption >= 0) {
      popThrough(static_cast<std::size_t>(caption));
      clearToMarker();
    }
    const std::ptrdiff_t ctx = tableContext();
    if (ctx < 0) {
      push(tag, Ns::html, t);
      return;
    }
    const std::size_t c = static_cast<std::size_t>(ctx);
    const GumboTag at = stack_[c].tag;
    if (at == GUMBO_TAG_TEMPLATE) {
      // A template takes table parts as they come, without the implied wrappers.
      popThrough(c + 1);
      if (tag == GUMBO_TAG_COL) {
        count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
        return;
      }
      push(tag, Ns::html, t);
      if (isCell(tag) || tag == GUMBO_TAG_CAPTION) pushMarker();
      return;
    }
    const bool wantsRow = isCell(tag);
    const bool wantsSection = wantsRow || tag == GUMBO_TAG_TR;
    if (wantsRow && at == GUMBO_TAG_TR) {
      popThrough(c + 1);
    } else if (tag == GUMBO_TAG_TR && at == GUMBO_TAG_TR) {
      popThrough(c);  // the open row ends; the new one goes into the same section
    } else if (wantsSection && isTableSection(at)) {
      popThrough(c + 1);
      if (wantsRow) push(GUMBO_TAG_TR, Ns::html, {});
    } else {
      // Back to the table itself (a row or section ends), then the implied wrappers.
      const std::ptrdiff_t table = inScope(GUMBO_TAG_TABLE, Scope::table);
      if (table < 0) {
        push(tag, Ns::html, t);
        return;
      }
      popThrough(static_cast<std::size_t>(table) + 1);
      if (wantsSection) push(GUMBO_TAG_TBODY, Ns::html, {});
      if (wantsRow) push(GUMBO_TAG_TR, Ns::html, {});
    }
    if (tag == GUMBO_TAG_COL) {
      push(GUMBO_TAG_COLGROUP, Ns::html, {});
      count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
      return;
    }
    push(tag, Ns::html, t);
    if (isCell(tag) || tag == GUMBO_TAG_CAPTION) pushMarker();
  }

  // ---- end tags ----

  void endTag(const TagToken& t) {
    if (stack_.empty()) return;
    if (top().ns != Ns::html) {
      // Foreign content: the nearest open element of that name, unless an HTML element comes
      // first, in which case the HTML rules decide.
      std::uint64_t steps = 0;
      for (std::size_t k = stack_.size(); k-- > 1;) {
        ++steps;
        const Open& o = stack_[k];
        if (o.ns == Ns::html) break;
        if (equalsIgnoreCase(o.name, t.name)) {
          charge(steps);
          popThrough(k);
          return;
        }
      }
      if (!charge(steps)) return;
    }
    htmlEnd(t);
  }

  void htmlEnd(const TagToken& t) {
    const GumboTag tag = t.tag;
    if (frameset_) {
      anyOtherEnd(t);
      return;
    }
    if (selectMode()) {
      // Only the select's own end tags count; the check lets the others close what it keeps
      // open, but never the <select> itself.
      switch (tag) {
        case GUMBO_TAG_OPTION:
          if (top().is(GUMBO_TAG_OPTION)) pop();
          return;
        case GUMBO_TAG_OPTGROUP:
          if (top().is(GUMBO_TAG_OPTION) && depth() > 1 && stack_[stack_.size() - 2].is(GUMBO_TAG_OPTGROUP)) pop();
          if (top().is(GUMBO_TAG_OPTGROUP)) pop();
          return;
        case GUMBO_TAG_SELECT:
          if (const std::ptrdiff_t i = lastOpen(tag); i >= 0) popThrough(static_cast<std::size_t>(i));
          return;
        case GUMBO_TAG_TEMPLATE:
          break;
        default:
          anyOtherEnd(t);
          return;
      }
    }
    switch (tag) {
      case GUMBO_TAG_SELECT:
        popThroughInScope(tag, Scope::table);
        return;
      case GUMBO_TAG_BODY: case GUMBO_TAG_HTML: case GUMBO_TAG_HEAD:
        return;
      case GUMBO_TAG_BR:
        reconstruct();
        count(r_.nodes, 1, lim_.maxNodes, kTooLargeMessage);
        return;
      case GUMBO_TAG_P:
        closeParagraph();
        return;
      case GUMBO_TAG_LI:
        popThroughInScope(tag, Scope::listItem);
        return;
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_APPLET:
      case GUMBO_TAG_MARQUEE:
      case GUMBO_TAG_OBJECT: {
        const std::ptrdiff_t i = tag == GUMBO_TAG_TEMPLATE ? lastOpen(tag) : inScope(tag, Scope::normal);
        if (i >= 0) {
          popThrough(static_cast<std::size_t>(i));
          clearToMarker();
        }
        return;
      }
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (inScope(tag, Scope::table) >= 0) closeCell();
        return;
      case GUMBO_TAG_CAPTION: {
        const std::ptrdiff_t i = inScope(tag, Scope::table);
        if (i >= 0) {
          popThrough(static_cast<std::size_t>(i));
          clearToMarker();
        }
        return;
      }
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_COLGROUP:
        if (inScope(tag, Scope::table) >= 0) {
          closeCell();
          popThroughInScope(tag, Scope::table);
        }
        return;
      case GUMBO_TAG_FORM:
        // The form element leaves the stack wherever it is.
        if (const std::ptrdiff_t i = inScope(tag, Scope::normal); i >= 0) {
          if (static_cast<std::size_t>(i) + 1 == stack_.size()) pop();
          else erase(static_cast<std::size_t>(i));
        }
        return;
      default:
        break;
    }
    if (isHeading(tag)) {
      const std::ptrdiff_t i = inScope([](const Open& o) { return o.ns == Ns::html && isHeading(o.tag); },
                                       Scope::normal);
      if (i >= 0) popThrough(static_cast<std::size_t>(i));
      return;
    }
    if (isFormatting(tag)) {
      if (!adopt(tag)) anyOtherEnd(t);
      return;
    }
    if (tag != GUMBO_TAG_UNKNOWN && (closesParagraph(tag) || tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_DD ||
                                     tag == GUMBO_TAG_DT)) {
      popThroughInScope(tag, Scope::normal);
      return;
    }
    anyOtherEnd(t);
  }

  std::ptrdiff_t lastOpen(GumboTag t) {
    charge(depth());
    for (std::size_t k = stack_.size(); k-- > 0;)
      if (stack_[k].is(t)) return static_cast<std::ptrdiff_t>(k);
    return -1;
  }

  // The nearest open element of that name, unless a special element comes first.
  void anyOtherEnd(const TagToken& t) {
    std::uint64_t steps = 0;
    for (std::size_t k = stack_.size(); k-- > 1;) {
      ++steps;
      const Open& o = stack_[k];
      const bool same = o.ns == Ns::html &&
                        (t.tag == GUMBO_TAG_UNKNOWN ? o.tag == GUMBO_TAG_UNKNOWN && equalsIgnoreCase(o.name, t.name)
                                                    : o.tag == t.tag);
      if (same) {
        charge(steps);
        popThrough(k);
        return;
      }
      if (o.special()) break;
    }
    charge(steps);
  }

  const MarkupLimits& lim_;
  MarkupCheck r_;
  bool stop_ = false;
  std::vector<Open> stack_;
  std::vector<ActiveEntry> active_;
  std::vector<char> open_;  // by active entry id
  std::int64_t tables_ = 0;
  std::vector<std::size_t> selects_;    // stack places of open selects, lowest first
  std::vector<std::size_t> templates_;  // and of open templates
  std::uint64_t merged_ = 0;
  bool frameset_ = false;
  bool selectSeen_ = false;
};

// ---- the tokenizer ----

std::size_t skipPast(std::string_view s, std::size_t from, char c) {
  const std::size_t at = s.find(c, from);
  return at == std::string_view::npos ? s.size() : at + 1;
}

// A comment that began with "<!--" at start ends at the first "-->" or "--!>" that may
// overlap the opening dashes ("<!-->" and "<!--->" end at once); none ends it at the end.
std::size_t commentEnd(std::string_view s, std::size_t start) {
  for (std::size_t at = s.find("--", start - 2); at != std::string_view::npos; at = s.find("--", at + 1)) {
    if (at + 2 < s.size() && s[at + 2] == '>') return at + 3;
    if (at + 3 < s.size() && s[at + 2] == '!' && s[at + 3] == '>') return at + 4;
  }
  return s.size();
}

// The end of a raw text element's content: its end tag, or the end of the body.
std::size_t rawEnd(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 1)) {
    const std::size_t n = at + 2;
    if (n + name.size() > s.size()) break;
    if (!equalsIgnoreCase(s.substr(n, name.size()), name)) continue;
    const std::size_t after = n + name.size();
    if (after == s.size() || isSpace(s[after]) || s[after] == '/' || s[after] == '>') return at;
  }
  return s.size();
}

std::uint64_t mix(std::uint64_t h, std::string_view part, bool fold) {
  for (char c : part) {
    h ^= static_cast<unsigned char>(fold ? lowerASCII(c) : c);
    h *= 1099511628211ull;
  }
  h ^= 0xff;
  h *= 1099511628211ull;
  return h;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Reads a tag from the first letter of its name; returns the position after it, or npos when
// the body ends inside it (the parser drops such a tag).
std::size_t readTag(std::string_view s, std::size_t i, bool end, TagToken& t) {
  const std::size_t n = s.size();
  const std::size_t nameStart = i;
  while (i < n && !isSpace(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  t.name = s.substr(nameStart, i - nameStart);
  t.tag = gumbo_tagn_enum(t.name.data(), static_cast<unsigned>(t.name.size()));
  t.end = end;
  t.signature = 14695981039346656037ull;

  enum class St { beforeName, name, afterName, beforeValue, quoted, unquoted, afterQuoted, selfClosing };
  St st = St::beforeName;
  Attribute a;
  const auto finish = [&] {
    ++t.attributes;
    t.signature = mix(mix(t.signature, a.name, true), a.value, false);
    if (equalsIgnoreCase(a.name, "color") || equalsIgnoreCase(a.name, "face") || equalsIgnoreCase(a.name, "size"))
      t.fontAttribute = true;
    if (equalsIgnoreCase(a.name, "encoding")) {
      if (a.value.find('&') != std::string_view::npos) t.encodingReference = true;
      if (equalsIgnoreCase(a.value, "text/html") || equalsIgnoreCase(a.value, "application/xhtml+xml"))
        t.htmlEncoding = true;
    }
    a = {};
  };
  std::size_t valueStart = 0;
  char quote = 0;
  while (i < n) {
    const char c = s[i];
    switch (st) {
      case St::beforeName:
        if (isSpace(c)) {
          ++i;
        } else if (c == '/') {
          st = St::selfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          a.name = s.substr(i, 1);
          st = St::name;
          ++i;
        }
        break;
      case St::name:
        if (isSpace(c)) {
          st = St::afterName;
          ++i;
        } else if (c == '/' || c == '>') {
          finish();
          st = St::beforeName;
        } else if (c == '=') {
          st = St::beforeValue;
          ++i;
        } else {
          a.name = std::string_view(a.name.data(), a.name.size() + 1);
          ++i;
        }
        break;
      case St::afterName:
        if (isSpace(c)) {
          ++i;
        } else if (c == '=') {
          st = St::beforeValue;
          ++i;
        } else {
          finish();
          st = St::beforeName;
        }
        break;
      case St::beforeValue:
        if (isSpace(c)) {
          ++i;
        } else if (c == '"' || c == '\'') {
          quote = c;
          valueStart = i + 1;
          st = St::quoted;
          ++i;
        } else if (c == '>') {
          finish();
          return i + 1;
        } else {
          valueStart = i;
          st = St::unquoted;
        }
        break;
      case St::quoted: {
        const std::size_t close = s.find(quote, i);
        if (close == std::string_view::npos) return std::string_view::npos;
        a.value = s.substr(valueStart, close - valueStart);
        finish();
        st = St::afterQuoted;
        i = close + 1;
        break;
      }
      case St::unquoted:
        if (isSpace(c) || c == '>') {
          a.value = s.substr(valueStart, i - valueStart);
          finish();
          st = St::beforeName;
        } else {
          ++i;
        }
        break;
      case St::afterQuoted:
        if (c == '/') {
          st = St::selfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          st = St::beforeName;  // white space is skipped there; anything else starts a name
        }
        break;
      case St::selfClosing:
        if (c == '>') {
          t.selfClosing = true;
          return i + 1;
        }
        st = St::beforeName;
        break;
    }
  }
  return std::string_view::npos;
}

}  // namespace

MarkupCheck checkMarkup(std::string_view s, const MarkupLimits& limits) {
  Model m(limits);
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && !m.stopped()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      m.text();
      break;
    }
    if (lt > i) m.text();
    i = lt;
    const char c = i + 1 < n ? s[i + 1] : '\0';
    if (isAlpha(c) || (c == '/' && i + 2 < n && isAlpha(s[i + 2]))) {
      TagToken t;
      const bool end = c == '/';
      const std::size_t next = readTag(s, i + (end ? 2 : 1), end, t);
      if (next == std::string_view::npos) break;
      i = next;
      const Raw r = m.tag(t);
      if (r == Raw::plaintext) break;
      if (r == Raw::text) {
        const std::size_t close = rawEnd(s, i, t.name);
        if (close > i) m.rawText();
        i = close;
      }
    } else if (c == '/' && i + 2 < n && s[i + 2] == '>') {
      i += 3;
    } else if (c == '/' && i + 2 < n) {
      i = skipPast(s, i + 2, '>');
      m.comment();
    } else if (c == '!' && s.substr(i + 2, 2) == "--") {
      i = commentEnd(s, i + 4);
      m.comment();
    } else if (c == '!' || c == '?') {
      i = skipPast(s, i + 2, '>');
      m.comment();
    } else {
      m.text();
      i += 1;
    }
  }
  return m.result();
}

}  // namespace quorvan::parse
