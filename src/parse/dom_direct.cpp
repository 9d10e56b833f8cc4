#include "parse/dom_direct.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/ascii_case.h"
#include "core/decimal.h"
#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/parse_arena.h"
#include "parse/parse_watch.h"

namespace quorvan::parse {
namespace {

// How the tree construction rules treat a start tag in the body, for the tags followed here.
enum class Kind : std::uint8_t {
  ordinary,    // "any other start tag"
  block,       // closes an open p, then opens (div, ul, blockquote, ...)
  paragraph,   // p
  heading,     // h1 to h6
  pre,         // like a block; a line feed right after it is dropped
  listItem,    // li
  formatting,  // b, em, code, ...: kept in the list of active formatting elements
  anchor,      // a: formatting, and never inside another a
  voidTag,     // br, img: inserted and closed at once
  rule,        // hr: closes an open p, void
  headVoid,    // meta, link, base: void, also in the head
  rawText,     // style
  script,      // script
  title,       // title: escapable raw text
  html,
  head,
  body,
};

struct TagInfo {
  std::string_view name;
  Kind kind;
  bool special;  // in the parsing rules' "special" category
};

// Sorted by name. Every tag not here (and not a custom element name) makes the builder give
// up: tables, forms, lists of definitions, media, foreign content, obsolete tags and so on.
constexpr std::array kTags = {
    TagInfo{"a", Kind::anchor, false},          TagInfo{"abbr", Kind::ordinary, false},
    TagInfo{"address", Kind::block, true},      TagInfo{"article", Kind::block, true},
    TagInfo{"aside", Kind::block, true},        TagInfo{"b", Kind::formatting, false},
    TagInfo{"base", Kind::headVoid, true},      TagInfo{"bdi", Kind::ordinary, false},
    TagInfo{"big", Kind::formatting, false},    TagInfo{"blockquote", Kind::block, true},
    TagInfo{"body", Kind::body, true},          TagInfo{"br", Kind::voidTag, true},
    TagInfo{"center", Kind::block, true},       TagInfo{"cite", Kind::ordinary, false},
    TagInfo{"code", Kind::formatting, false},   TagInfo{"del", Kind::ordinary, false},
    TagInfo{"dfn", Kind::ordinary, false},      TagInfo{"div", Kind::block, true},
    TagInfo{"em", Kind::formatting, false},     TagInfo{"figcaption", Kind::block, true},
    TagInfo{"figure", Kind::block, true},       TagInfo{"font", Kind::formatting, false},
    TagInfo{"footer", Kind::block, true},       TagInfo{"h1", Kind::heading, true},
    TagInfo{"h2", Kind::heading, true},         TagInfo{"h3", Kind::heading, true},
    TagInfo{"h4", Kind::heading, true},         TagInfo{"h5", Kind::heading, true},
    TagInfo{"h6", Kind::heading, true},         TagInfo{"head", Kind::head, true},
    TagInfo{"header", Kind::block, true},       TagInfo{"hgroup", Kind::block, true},
    TagInfo{"hr", Kind::rule, true},            TagInfo{"html", Kind::html, true},
    TagInfo{"i", Kind::formatting, false},      TagInfo{"img", Kind::voidTag, true},
    TagInfo{"ins", Kind::ordinary, false},      TagInfo{"kbd", Kind::ordinary, false},
    TagInfo{"li", Kind::listItem, true},        TagInfo{"link", Kind::headVoid, true},
    TagInfo{"mark", Kind::ordinary, false},     TagInfo{"meta", Kind::headVoid, true},
    TagInfo{"nav", Kind::block, true},          TagInfo{"ol", Kind::block, true},
    TagInfo{"p", Kind::paragraph, true},        TagInfo{"pre", Kind::pre, true},
    TagInfo{"q", Kind::ordinary, false},        TagInfo{"s", Kind::formatting, false},
    TagInfo{"samp", Kind::ordinary, false},     TagInfo{"script", Kind::script, true},
    TagInfo{"section", Kind::block, true},      TagInfo{"small", Kind::formatting, false},
    TagInfo{"span", Kind::ordinary, false},     TagInfo{"strike", Kind::formatting, false},
    TagInfo{"strong", Kind::formatting, false}, TagInfo{"style", Kind::rawText, true},
    TagInfo{"sub", Kind::ordinary, false},      TagInfo{"sup", Kind::ordinary, false},
    TagInfo{"time", Kind::ordinary, false},     TagInfo{"title", Kind::title, true},
    TagInfo{"tt", Kind::formatting, false},     TagInfo{"u", Kind::formatting, false},
    TagInfo{"ul", Kind::block, true},           TagInfo{"var", Kind::ordinary, false},
};
constexpr std::size_t kTagCount = kTags.size();

constexpr bool sortedByName() {
  for (std::size_t i = 1; i < kTags.size(); ++i)
    if (!(kTags[i - 1].name < kTags[i].name)) return false;
  return true;
}
static_assert(sortedByName());

// The tags by length of name (none is longer than 10), each list in table order.
struct TagsByLength {
  std::array<std::array<std::uint8_t, 16>, 11> index{};
  std::array<std::uint8_t, 11> count{};
  constexpr TagsByLength() {
    for (std::size_t i = 0; i < kTags.size(); ++i) {
      const std::size_t len = kTags[i].name.size();
      index[len][count[len]++] = static_cast<std::uint8_t>(i);
    }
  }
};
constexpr TagsByLength kTagsByLength;

const TagInfo* findTag(std::string_view name) {
  if (name.empty() || name.size() >= kTagsByLength.count.size()) return nullptr;
  const std::size_t len = name.size();
  for (std::size_t k = 0; k < kTagsByLength.count[len]; ++k) {
    const TagInfo& t = kTags[kTagsByLength.index[len][k]];
    if (t.name[0] == name[0] && t.name == name) return &t;
  }
  return nullptr;
}

std::size_t indexOf(const TagInfo* t) { return static_cast<std::size_t>(t - kTags.data()); }

// A custom element's name (a letter, then letters, digits and "-", with a "-" somewhere): no
// rule treats it specially, and the parser keeps the name as written, in lower case.
bool isCustomName(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  bool dash = false;
  for (char c : name) {
    if (c == '-') {
      dash = true;
    } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return dash;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f'; }

// Whether every byte is plain text for the parser: valid UTF-8 with no NUL, no control
// character but tab, line feed, form feed and carriage return, no C1 control and no
// noncharacter (the parser reports those and changes some of them).
bool plainBytes(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight printable ASCII bytes at a time (no byte below 0x20, none at 0x7f or above).
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
      const std::uint64_t below20 = (w - 0x20 * kOnes) & ~w & kHigh;
      const std::uint64_t is7f = ((w ^ (0x7f * kOnes)) - kOnes) & ~(w ^ (0x7f * kOnes)) & kHigh;
      if (((w & kHigh) | below20 | is7f) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7f) return false;
      ++p;
      continue;
    }
    const Rune r = decodeRune(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), 0);
    if (r.malformed()) return false;  // overlong forms, surrogates and the rest
    const char32_t cp = r.cp;
    if (cp < 0xa0 || (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffe) == 0xfffe) return false;
    p += r.len;
  }
  return true;
}


enum class Ref { decoded, literal, unknown };

// The named references that are read without a closing ";".
constexpr std::string_view kLegacyReferences[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",  "Igrave", "Iuml",   "LT",     "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde",
    "auml",   "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute", "ecirc",
    "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave",
    "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute",
    "ocirc",  "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",
    "raquo",  "reg",    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

// A character reference at s[i] == '&': appends what it stands for and moves i past it
// (decoded), or leaves both for a plain "&" (literal). Only the references whose reading is
// beyond doubt are decoded: numeric ones of ordinary characters and the six common named
// ones, each ended by ";"; a name that no reference begins is plain text; any other is
// unknown.
Ref characterReference(std::string_view s, std::size_t& i, std::string& out) {
  std::size_t k = i + 1;
  if (k >= s.size()) return Ref::literal;
  const char c = s[k];
  if (c == '#') {
    ++k;
    const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
    if (hex) ++k;
    std::uint32_t v = 0;
    const std::size_t digits = k;
    while (k < s.size() && k - digits < 8) {
      const int val = digitValue(s[k], hex);
      if (val < 0) break;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(val);
      ++k;
    }
    if (k == digits || k >= s.size() || s[k] != ';') return Ref::unknown;
    const bool ordinary = v == '\t' || v == '\n' || v == '\f' || (v >= 0x20 && v < 0x7f) ||
                          (v >= 0xa0 && v <= 0x10ffff && !(v >= 0xd800 && v <= 0xdfff) &&
                           !(v >= 0xfdd0 && v <= 0xfdef) && (v & 0xfffe) != 0xfffe);
    if (!ordinary) return Ref::unknown;
    appendRune(out, v);
    i = k + 1;
    return Ref::decoded;
  }
  // No reference name begins with anything but a letter.
  if (!isAlphaASCII(c)) return Ref::literal;
  while (k < s.size() && (isAlphaASCII(s[k]) || isDigitASCII(s[k]))) ++k;
  const std::string_view name = s.substr(i + 1, k - i - 1);
  if (k >= s.size() || s[k] != ';') {
    // Without ";" only the old references below are read, as the longest that begins the
    // name; a name that none begins is plain text.
    for (std::string_view legacy : kLegacyReferences)
      if (name.starts_with(legacy)) return Ref::unknown;
    return Ref::literal;
  }
  if (name == "amp") {
    out += '&';
  } else if (name == "lt") {
    out += '<';
  } else if (name == "gt") {
    out += '>';
  } else if (name == "quot") {
    out += '"';
  } else if (name == "apos") {
    out += '\'';
  } else if (name == "nbsp") {
    out += "\u00a0";
  } else {
    return Ref::unknown;
  }
  i = k + 1;
  return Ref::decoded;
}

// Appends text with its character references decoded; false on an unknown one.
bool decodeInto(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp;
    switch (characterReference(s, i, out)) {
      case Ref::decoded:
        break;
      case Ref::literal:
        out += '&';
        ++i;
        break;
      case Ref::unknown:
        return false;
    }
  }
  return true;
}

struct Open {
  Node* node;
  Node* last;           // its last child so far
  const TagInfo* tag;   // nullptr for a custom element
};

class Builder {
 public:
  // inPage: the tree may point into body (it outlives the tree) instead of copying its texts.
  Builder(std::string_view body, ParseArena& arena, ParseWatch* watch, bool inPage)
      : s_(body), arena_(arena), watch_(watch), inPage_(inPage) {}

  DirectTree run() {
    root_ = newNode();
    if (!root_) return {nullptr, true};
    stack_.reserve(64);
    tokens();
    if (!failed_) endOfFile();
    if (failed_) return {nullptr, outOfMemory_, ended_};
    return {root_, false, false};
  }

 private:
  enum class Mode { initial, beforeHtml, beforeHead, inHead, afterHead, inBody, afterBody, afterAfterBody };
  static constexpr std::size_t kMaxOpen = 256;

  std::string_view s_;
  std::size_t i_ = 0;
  ParseArena& arena_;
  ParseWatch* watch_;
  const bool inPage_;
  bool ended_ = false;  // the watch ended the build
  Node* root_ = nullptr;
  Node* rootLast_ = nullptr;
  std::vector<Open> stack_;
  std::array<int, kTagCount> open_{};  // open elements by tag
  int headingsOpen_ = 0;
  // The characters not yet made a node, for the current node: while they are one stretch of
  // the page (most texts are) a slice of it, else (a decoded reference) a copy in text_. At
  // most one of the two is non-empty.
  std::string_view slice_;
  std::string text_;
  Mode mode_ = Mode::initial;
  bool dropNewline_ = false;  // right after <pre>
  bool failed_ = false;
  bool outOfMemory_ = false;

  // The tag being read.
  std::string name_;
  // A key or value is at its offset in the page (inPage) or in attrText_.
  struct RawAttr {
    std::size_t keyAt, keyLen, valueAt, valueLen;
    bool keyInPage, valueInPage;
  };
  std::vector<RawAttr> attrs_;
  std::string attrText_;  // the keys and values of attrs_ that are not slices of the page
  bool selfClosing_ = false;

  bool fail() {
    failed_ = true;
    return false;
  }

  // The mode steps below return whether a token was processed (kDone) or is to be processed
  // again in the mode they switched to (kAgain); a failure ends the loop through failed_.
  static constexpr bool kDone = true;
  static constexpr bool kAgain = false;
  // impliedEndTags with no exception.
  static constexpr Kind kNone = Kind::ordinary;

  // Steps of the scans of the stack, bounded so that no page makes them quadratic.
  std::size_t work_ = 0;
  bool spend(std::size_t steps) {
    work_ += steps;
    return work_ <= 16 * s_.size() + (1u << 20) || fail();
  }

  // --- nodes -----------------------------------------------------------------------------

  Node* newNode() {
    void* p = arena_.allocate(sizeof(Node));
    if (!p) {
      outOfMemory_ = true;
      failed_ = true;
      return nullptr;
    }
    return new (p) Node();
  }

  std::string_view copy(std::string_view t) {
    if (t.empty()) return {};
    char* p = static_cast<char*>(arena_.allocate(t.size()));
    if (!p) {
      outOfMemory_ = true;
      failed_ = true;
      return {};
    }
    std::memcpy(p, t.data(), t.size());
    return {p, t.size()};
  }

  bool within(std::string_view piece) const {
    const std::less_equal<const char*> le;
    return le(s_.data(), piece.data()) && le(piece.data() + piece.size(), s_.data() + s_.size());
  }

  void appendText(std::string_view piece) {
    if (piece.empty()) return;
    if (text_.empty() && within(piece)) {
      if (slice_.empty()) {
        slice_ = piece;
        return;
      }
      if (slice_.data() + slice_.size() == piece.data()) {
        slice_ = {slice_.data(), slice_.size() + piece.size()};
        return;
      }
    }
    ownText().append(piece);
  }

  std::string& ownText() {
    if (!slice_.empty()) {
      text_.assign(slice_);
      slice_ = {};
    }
    return text_;
  }

  std::string_view attrKey(const RawAttr& a) const {
    return (a.keyInPage ? s_ : std::string_view(attrText_)).substr(a.keyAt, a.keyLen);
  }

  Open& current() { return stack_.back(); }

  void appendTo(Node* parent, Node*& last, Node* n) {
    n->parent = parent;
    if (last) {
      last->nextSibling = n;
    } else {
      parent->firstChild = n;
    }
    last = n;
  }

  void appendChild(Node* n) {
    if (stack_.empty()) {
      appendTo(root_, rootLast_, n);
    } else {
      appendTo(current().node, current().last, n);
    }
  }

  bool flushText() {
    if (slice_.empty() && text_.empty()) return true;
    Node* n = newNode();
    if (!n) return false;
    n->kind = NodeKind::Text;
    if (!slice_.empty()) {
      n->data = inPage_ ? slice_ : copy(slice_);
    } else {
      n->data = copy(text_);
    }
    slice_ = {};
    text_.clear();
    if (failed_) return false;
    appendChild(n);
    return true;
  }

  // A new element of the tag being read (with its attributes when withAttrs), appended to the
  // current node; pushed onto the stack unless it is void.
  bool insert(const TagInfo* tag, bool withAttrs, bool push) {
    if (!flushText()) return false;
    Node* n = newNode();
    if (!n) return false;
    n->kind = NodeKind::Element;
    n->data = tag ? tag->name : copy(name_);
    if (withAttrs && !attrs_.empty()) {
      auto* a = arena_.allocateArray<Attribute>(attrs_.size());
      const std::string_view text = copy(attrText_);
      if (!a || failed_) {
        outOfMemory_ = true;
        return fail();
      }
      for (std::size_t k = 0; k < attrs_.size(); ++k) {
        const RawAttr& r = attrs_[k];
        new (&a[k]) Attribute{(r.keyInPage ? s_ : text).substr(r.keyAt, r.keyLen),
                              (r.valueInPage ? s_ : text).substr(r.valueAt, r.valueLen)};
      }
      n->attrs = std::span<const Attribute>(a, attrs_.size());
    }
    appendChild(n);
    if (!push) return true;
    if (stack_.size() >= kMaxOpen) return fail();  // the full parser caps deep trees its own way
    stack_.push_back({n, nullptr, tag});
    if (tag) {
      ++open_[indexOf(tag)];
      if (tag->kind == Kind::heading) ++headingsOpen_;
    }
    return true;
  }

  bool insertImplied(std::string_view name) { return insert(findTag(name), false, true); }

  // Pops the current node. Only its own end tag may close a formatting element: closed any other
  // way it stays in the list of active formatting elements, to be reopened by the parser later.
  bool pop(bool ownEndTag = false) {
    if (!flushText()) return false;
    const Open o = stack_.back();
    if (o.tag && (o.tag->kind == Kind::formatting || o.tag->kind == Kind::anchor) && !ownEndTag) return fail();
    stack_.pop_back();
    if (o.tag) {
      --open_[indexOf(o.tag)];
      if (o.tag->kind == Kind::heading) --headingsOpen_;
    }
    return true;
  }

  bool currentIs(Kind k) const { return !stack_.empty() && stack_.back().tag && stack_.back().tag->kind == k; }

  // "Generate implied end tags" (of the tags followed here, only p and li close that way),
  // except the kind given.
  bool impliedEndTags(Kind except) {
    while ((currentIs(Kind::paragraph) && except != Kind::paragraph) || (currentIs(Kind::listItem) && except != Kind::listItem))
      if (!pop()) return false;
    return true;
  }

  // Pops until an element of the kind (any heading) or of the tag has been popped.
  bool popUntil(const TagInfo* tag, Kind kind) {
    while (!stack_.empty()) {
      const Open o = stack_.back();
      if (!pop()) return false;
      if (o.tag && (tag ? o.tag == tag : o.tag->kind == kind)) return true;
    }
    return fail();
  }

  // "Close a p element" when one is in button scope (no scope boundary is ever open here but
  // the html element, so in scope means open).
  bool closeParagraph() {
    static const TagInfo* const p = findTag("p");
    if (open_[indexOf(p)] == 0) return true;
    return impliedEndTags(Kind::paragraph) && popUntil(p, Kind::paragraph);
  }

  // --- characters --------------------------------------------------------------------------

  bool characters(std::string_view run) {
    if (dropNewline_) {
      dropNewline_ = false;
      if (!run.empty() && run.front() == '\n') run.remove_prefix(1);
    }
    while (!run.empty()) {
      std::size_t ws = 0;
      while (ws < run.size() && isSpace(run[ws])) ++ws;
      switch (mode_) {
        case Mode::initial:
        case Mode::beforeHtml:
        case Mode::beforeHead:
          run.remove_prefix(ws);
          if (run.empty()) return true;
          if (!anythingElse()) return false;
          break;
        case Mode::inHead:
        case Mode::afterHead:
          appendText(run.substr(0, ws));
          run.remove_prefix(ws);
          if (run.empty()) return true;
          if (!anythingElse()) return false;
          break;
        case Mode::inBody:
          appendText(run);
          return true;
        case Mode::afterBody:
        case Mode::afterAfterBody:
          // White space is inserted by the body's rules, anything else switches back to them.
          appendText(run.substr(0, ws));
          run.remove_prefix(ws);
          if (!run.empty()) mode_ = Mode::inBody;
          break;
      }
    }
    return true;
  }

  // The "anything else" step of the modes before the body: the implied html, head and body.
  bool anythingElse() {
    switch (mode_) {
      case Mode::initial:
        mode_ = Mode::beforeHtml;
        return true;
      case Mode::beforeHtml:
        mode_ = Mode::beforeHead;
        return insertImplied("html");
      case Mode::beforeHead:
        mode_ = Mode::inHead;
        return insertImplied("head");
      case Mode::inHead:
        mode_ = Mode::afterHead;
        return pop();
      case Mode::afterHead:
        mode_ = Mode::inBody;
        return insertImplied("body");
      case Mode::afterBody:
      case Mode::afterAfterBody:
        mode_ = Mode::inBody;
        return true;
      case Mode::inBody:
        break;
    }
    return fail();
  }

  bool endOfFile() {
    while (mode_ != Mode::inBody && mode_ != Mode::afterBody && mode_ != Mode::afterAfterBody)
      if (!anythingElse()) return false;
    return flushText();
  }

  // --- tokens ------------------------------------------------------------------------------

  void tokens() {
    const std::size_t n = s_.size();
    while (i_ < n && !failed_) {
      std::size_t j = i_;
      while (j < n && s_[j] != '<' && s_[j] != '&') ++j;
      if (j > i_) {
        characters(s_.substr(i_, j - i_));
        i_ = j;
        continue;
      }
      if (s_[i_] == '&') {
        reference();
        continue;
      }
      // '<'
      const char c = i_ + 1 < n ? s_[i_ + 1] : '\0';
      if (isAlphaASCII(c)) {
        if (watch_ && watch_->due()) {
          ended_ = true;
          fail();
          return;
        }
        ++i_;
        startTag();
      } else if (c == '/') {
        if (i_ + 2 < n && isAlphaASCII(s_[i_ + 2])) {
          i_ += 2;
          endTag();
        } else {
          fail();  // "</>" and bogus comments
        }
      } else if (c == '!') {
        markupDeclaration();
      } else if (c == '?') {
        fail();
      } else {
        characters(s_.substr(i_, 1));  // "<", as the page's own byte: the text stays one slice
        ++i_;
      }
    }
  }

  void reference() {
    std::string decoded;
    switch (characterReference(s_, i_, decoded)) {
      case Ref::decoded:
        if (dropNewline_) {
          fail();  // whether a line feed written as a reference is dropped too is not settled here
          return;
        }
        characters(decoded);
        return;
      case Ref::literal:
        characters(s_.substr(i_, 1));  // "&"
        ++i_;
        return;
      case Ref::unknown:
        fail();
        return;
    }
  }

  void markupDeclaration() {
    const std::string_view rest = s_.substr(i_);
    if (rest.starts_with("<!--")) {
      comment();
      return;
    }
    static constexpr std::string_view kDoctype = "<!doctype";
    if (mode_ == Mode::initial && rest.size() > kDoctype.size()) {
      bool match = true;
      for (std::size_t k = 0; k < kDoctype.size() && match; ++k) match = lowerASCII(rest[k]) == kDoctype[k];
      if (match) {
        doctype();
        return;
      }
    }
    fail();
  }

  // <!DOCTYPE html> alone: no public or system identifier.
  void doctype() {
    std::size_t k = i_ + 9;
    const std::size_t ws = k;
    while (k < s_.size() && isSpace(s_[k])) ++k;
    if (k == ws || s_.size() - k < 4) {
      fail();
      return;
    }
    std::string word;
    for (std::size_t m = 0; m < 4; ++m) word += lowerASCII(s_[k + m]);
    k += 4;
    while (k < s_.size() && isSpace(s_[k])) ++k;
    if (word != "html" || k >= s_.size() || s_[k] != '>') {
      fail();
      return;
    }
    Node* n = newNode();
    if (!n) return;
    n->kind = NodeKind::Doctype;
    n->data = "html";
    appendTo(root_, rootLast_, n);
    i_ = k + 1;
    mode_ = Mode::beforeHtml;
  }

  void comment() {
    dropNewline_ = false;
    const std::size_t start = i_ + 4;
    const std::size_t end = s_.find("-->", start);
    // "<!-->", "<!--->" and "--!>" end comments in ways of their own; a comment outside the
    // head, the body and what lies between goes elsewhere in the tree.
    if (end == std::string_view::npos || s_.substr(start).starts_with(">") || s_.substr(start).starts_with("->") ||
        s_.substr(start, end - start).find("--!") != std::string_view::npos ||
        !(mode_ == Mode::beforeHead || mode_ == Mode::inHead || mode_ == Mode::afterHead || mode_ == Mode::inBody)) {
      fail();
      return;
    }
    if (!flushText()) return;
    Node* n = newNode();
    if (!n) return;
    n->kind = NodeKind::Comment;
    n->data = copy(s_.substr(start, end - start));
    appendChild(n);
    i_ = end + 3;
  }

  // The tag name at i_, in lower case, into name_; false at the end of the body.
  bool tagName() {
    name_.clear();
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (isSpace(c) || c == '/' || c == '>') return true;
      name_ += lowerASCII(c);
      ++i_;
    }
    return false;
  }

  // Attributes up to and including '>', into attrs_; false when the tag needs rules not
  // followed here (or the body ends inside it).
  bool attributes() {
    attrs_.clear();
    attrText_.clear();
    selfClosing_ = false;
    const std::size_t n = s_.size();
    while (true) {
      while (i_ < n && isSpace(s_[i_])) ++i_;
      if (i_ >= n) return false;
      char c = s_[i_];
      if (c == '>') {
        ++i_;
        return true;
      }
      if (c == '/') {
        ++i_;
        if (i_ < n && s_[i_] == '>') {
          selfClosing_ = true;
          ++i_;
          return true;
        }
        continue;  // a stray solidus is ignored
      }
      if (c == '=') return false;
      const std::size_t keyFrom = i_;
      while (i_ < n) {
        c = s_[i_];
        if (isSpace(c) || c == '/' || c == '>' || c == '=') break;
        if (c == '"' || c == '\'' || c == '<') return false;
        ++i_;
      }
      const std::string_view rawKey = s_.substr(keyFrom, i_ - keyFrom);
      RawAttr a{keyFrom, rawKey.size(), 0, 0, inPage_ && !hasUpperASCII(rawKey), false};
      if (!a.keyInPage) {
        a.keyAt = attrText_.size();
        attrText_ += lowerASCII(rawKey);
      }
      while (i_ < n && isSpace(s_[i_])) ++i_;
      if (i_ >= n) return false;
      a.valueAt = attrText_.size();
      if (s_[i_] == '=') {
        ++i_;
        while (i_ < n && isSpace(s_[i_])) ++i_;
        if (i_ >= n) return false;
        c = s_[i_];
        std::string_view raw;
        if (c == '"' || c == '\'') {
          const std::size_t close = s_.find(c, i_ + 1);
          if (close == std::string_view::npos) return false;
          raw = s_.substr(i_ + 1, close - i_ - 1);
          i_ = close + 1;
        } else if (c == '>') {
          return false;
        } else {
          const std::size_t from = i_;
          while (i_ < n && !isSpace(s_[i_]) && s_[i_] != '>') {
            const char u = s_[i_];
            if (u == '"' || u == '\'' || u == '<' || u == '=' || u == '`') return false;
            ++i_;
          }
          raw = s_.substr(from, i_ - from);
        }
        if (inPage_ && raw.find('&') == std::string_view::npos) {
          a.valueInPage = true;
          a.valueAt = static_cast<std::size_t>(raw.data() - s_.data());
          a.valueLen = raw.size();
        } else {
          if (!decodeInto(attrText_, raw)) return false;
          a.valueLen = attrText_.size() - a.valueAt;
        }
      }
      // A repeated name is dropped by the rules, but the parser's tokenizer then runs the
      // next name into it (seen by fuzzing against it): such a tag is left to the parser.
      const std::string_view key = attrKey(a);
      for (const RawAttr& b : attrs_)
        if (attrKey(b) == key) return false;
      attrs_.push_back(a);
    }
  }

  void startTag() {
    if (!tagName() || !attributes()) {
      fail();
      return;
    }
    dropNewline_ = false;
    const TagInfo* tag = findTag(name_);
    if (!tag && !isCustomName(name_)) {
      fail();
      return;
    }
    while (!failed_ && !startTagIn(tag)) {
    }
  }

  // One start tag in the current mode; false when it is to be processed again in a new mode.
  bool startTagIn(const TagInfo* tag) {
    const Kind kind = tag ? tag->kind : Kind::ordinary;
    switch (mode_) {
      case Mode::initial:
        anythingElse();
        return kAgain;
      case Mode::afterBody:
      case Mode::afterAfterBody:
        if (kind == Kind::html) return fail();
        anythingElse();
        return kAgain;
      case Mode::beforeHtml:
        if (kind == Kind::html) {
          mode_ = Mode::beforeHead;
          insert(tag, true, true);
          return kDone;
        }
        anythingElse();
        return kAgain;
      case Mode::beforeHead:
        if (kind == Kind::html) return fail();
        if (kind == Kind::head) {
          mode_ = Mode::inHead;
          insert(tag, true, true);
          return kDone;
        }
        anythingElse();
        return kAgain;
      case Mode::inHead:
        switch (kind) {
          case Kind::headVoid:
            insert(tag, true, false);
            return kDone;
          case Kind::title:
          case Kind::rawText:
          case Kind::script:
            rawTextElement(tag);
            return kDone;
          case Kind::html:
          case Kind::head:
            return fail();
          default:
            anythingElse();
            return kAgain;
        }
      case Mode::afterHead:
        switch (kind) {
          case Kind::body:
            mode_ = Mode::inBody;
            insert(tag, true, true);
            return kDone;
          case Kind::html:
          case Kind::head:
          case Kind::headVoid:
          case Kind::title:
          case Kind::rawText:
          case Kind::script:
            return fail();  // the head is reopened for these
          default:
            anythingElse();
            return kAgain;
        }
      case Mode::inBody:
        inBodyStartTag(tag, kind);
        return kDone;
    }
    return fail();
  }

  void inBodyStartTag(const TagInfo* tag, Kind kind) {
    switch (kind) {
      case Kind::ordinary:
        insert(tag, true, true);
        return;
      case Kind::block:
      case Kind::paragraph:
        if (closeParagraph()) insert(tag, true, true);
        return;
      case Kind::heading:
        if (!closeParagraph()) return;
        if (currentIs(Kind::heading) && !pop()) return;
        insert(tag, true, true);
        return;
      case Kind::pre:
        if (closeParagraph() && insert(tag, true, true)) dropNewline_ = true;
        return;
      case Kind::listItem:
        if (listItemStart() && closeParagraph()) insert(tag, true, true);
        return;
      case Kind::anchor:
        // An open a is closed by the adoption agency algorithm.
        if (open_[indexOf(tag)] > 0) {
          fail();
          return;
        }
        insert(tag, true, true);
        return;
      case Kind::formatting:
        // Three alike already open bring in the list's "Noah's Ark" clause.
        if (open_[indexOf(tag)] >= 3) {
          fail();
          return;
        }
        insert(tag, true, true);
        return;
      case Kind::voidTag:
      case Kind::headVoid:
        insert(tag, true, false);
        return;
      case Kind::rule:
        if (closeParagraph()) insert(tag, true, false);
        return;
      case Kind::rawText:
      case Kind::script:
        rawTextElement(tag);
        return;
      case Kind::title:
      case Kind::html:
      case Kind::head:
      case Kind::body:
        fail();
        return;
    }
  }

  // The steps of an li start tag before the open p is closed.
  bool listItemStart() {
    if (!spend(stack_.size())) return false;
    for (std::size_t k = stack_.size(); k-- > 0;) {
      const TagInfo* t = stack_[k].tag;
      if (t && t->kind == Kind::listItem) {
        static const TagInfo* const li = findTag("li");
        return impliedEndTags(Kind::listItem) && popUntil(li, Kind::listItem);
      }
      if (t && t->special && t->name != "address" && t->name != "div" && t->name != "p") return true;
    }
    return true;
  }

  // script, style or title: its text up to its end tag, as one text node.
  bool rawTextElement(const TagInfo* tag) {
    if (!insert(tag, true, true)) return false;
    const std::string_view name = tag->name;
    std::size_t from = i_;
    while (true) {
      const std::size_t lt = s_.find("</", from);
      if (lt == std::string_view::npos) return fail();
      std::size_t k = lt + 2;
      bool match = s_.size() - k > name.size();
      for (std::size_t m = 0; match && m < name.size(); ++m) match = lowerASCII(s_[k + m]) == name[m];
      if (match) {
        k += name.size();
        const char after = s_[k];
        if (isSpace(after) || after == '/' || after == '>') {
          const std::string_view content = s_.substr(i_, lt - i_);
          // A script with "<!--" in it may hide its end tag in an escaped section.
          if (tag->kind == Kind::script && content.find("<!--") != std::string_view::npos) return fail();
          if (tag->kind == Kind::title) {
            if (!decodeInto(ownText(), content)) return fail();
          } else {
            appendText(content);
          }
          while (k < s_.size() && isSpace(s_[k])) ++k;
          if (k >= s_.size() || s_[k] != '>') return fail();
          i_ = k + 1;
          return pop();
        }
      }
      from = lt + 2;
    }
  }

  void endTag() {
    if (!tagName()) {
      fail();
      return;
    }
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
    if (i_ >= s_.size() || s_[i_] != '>') {
      fail();  // end tags with attributes or a solidus
      return;
    }
    ++i_;
    dropNewline_ = false;
    const TagInfo* tag = findTag(name_);
    if (!tag && !isCustomName(name_)) {
      fail();
      return;
    }
    while (!failed_ && !endTagIn(tag)) {
    }
  }

  bool endTagIn(const TagInfo* tag) {
    const Kind kind = tag ? tag->kind : Kind::ordinary;
    const bool bodyOrHtml = kind == Kind::body || kind == Kind::html || (tag && tag->name == "br");
    switch (mode_) {
      case Mode::initial:
        anythingElse();
        return kAgain;
      case Mode::beforeHtml:
      case Mode::beforeHead:
      case Mode::afterHead:
        if (bodyOrHtml || kind == Kind::head) {
          if (mode_ == Mode::afterHead && kind == Kind::head) return fail();
          anythingElse();
          return kAgain;
        }
        return fail();  // ignored
      case Mode::inHead:
        if (kind == Kind::head) {
          mode_ = Mode::afterHead;
          pop();
          return kDone;
        }
        if (!bodyOrHtml) return fail();  // ignored
        anythingElse();
        return kAgain;
      case Mode::afterBody:
        if (kind == Kind::html) {
          mode_ = Mode::afterAfterBody;
          return kDone;
        }
        mode_ = Mode::inBody;
        return kAgain;
      case Mode::afterAfterBody:
        mode_ = Mode::inBody;
        return kAgain;
      case Mode::inBody:
        inBodyEndTag(tag, kind);
        return kDone;
    }
    return fail();
  }

  void inBodyEndTag(const TagInfo* tag, Kind kind) {
    switch (kind) {
      case Kind::body:
      case Kind::html:
        if (open_[indexOf(findTag("body"))] == 0) {
          fail();
          return;
        }
        mode_ = Mode::afterBody;
        if (kind == Kind::html) endTagIn(tag);  // processed again after the body
        return;
      case Kind::block:
      case Kind::pre:
        if (open_[indexOf(tag)] == 0) {
          fail();
          return;
        }
        if (impliedEndTags(kNone)) popUntil(tag, kind);
        return;
      case Kind::paragraph:
        if (open_[indexOf(tag)] == 0) {
          fail();  // a lone </p> makes an empty paragraph
          return;
        }
        if (impliedEndTags(Kind::paragraph)) popUntil(tag, kind);
        return;
      case Kind::listItem:
        // In list item scope: ul and ol bound it.
        if (!spend(stack_.size())) return;
        for (std::size_t k = stack_.size(); k-- > 0;) {
          const TagInfo* t = stack_[k].tag;
          if (t == tag) {
            if (impliedEndTags(Kind::listItem)) popUntil(tag, kind);
            return;
          }
          if (t && (t->name == "ul" || t->name == "ol")) break;
        }
        fail();
        return;
      case Kind::heading:
        if (headingsOpen_ == 0) {
          fail();
          return;
        }
        if (impliedEndTags(kNone)) popUntil(nullptr, Kind::heading);
        return;
      case Kind::formatting:
      case Kind::anchor:
        // Closed where it is the current node; anything else is the adoption agency's.
        if (!stack_.empty() && stack_.back().tag == tag) {
          pop(true);
        } else {
          fail();
        }
        return;
      case Kind::ordinary:
        anyOtherEndTag(tag);
        return;
      default:
        fail();  // </br>, </head>, end tags of void elements and raw text out of place
        return;
    }
  }

  void anyOtherEndTag(const TagInfo* tag) {
    if (!spend(stack_.size())) return;
    for (std::size_t k = stack_.size(); k-- > 0;) {
      const Open& o = stack_[k];
      const bool same = tag ? o.tag == tag : (!o.tag && o.node->data == name_);
      if (same) {
        if (!impliedEndTags(kNone)) return;
        while (stack_.size() > k)
          if (!pop()) return;
        return;
      }
      // The parser tells no two custom elements apart (each is of the one tag it does not
      // know): the end tag of one closes the nearest custom element of any name.
      if (!tag && !o.tag) {
        fail();
        return;
      }
      if (o.tag && o.tag->special) {
        fail();  // ignored
        return;
      }
    }
    fail();
  }
};

}  // namespace

DirectTree buildDirectTree(std::string_view body, ParseArena& arena, ParseWatch* watch, bool inPage) {
  if (!plainBytes(body)) return {};
  if (body.find('\r') == std::string_view::npos) return Builder(body, arena, watch, inPage).run();
  // Line ends as the parser's input stream sees them: CR LF and a lone CR become LF.
  std::string normalized;
  normalized.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      normalized += '\n';
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      normalized += body[i];
    }
  }
  // The tree cannot point into this copy, which goes at the end of this call.
  return Builder(normalized, arena, watch, false).run();
}

}  // namespace quorvan::parse
