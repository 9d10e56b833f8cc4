/*
 * Answers which tag sets an element belongs to, given its Gumbo tag and namespace. Private
 * predicates, one for each set, are evaluated for every pair of tag and namespace and packed into
 * a byte of Kinds bits, which kindsOf then looks up. Changing a predicate therefore changes the
 * table, with no second list to update. The remaining public functions are computed on each call,
 * and breaksOutOfForeign also depends on what scan::readTag found in the attributes.
 */
#include "parse/markup_tags.h"

#include <array>

namespace quorvan::parse::markup {

// Takes no namespace, so the caller must already know that the element is MathML; the predicates
// below ask only in their math case.
bool mathText(GumboTag t) { return inSet(t, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT}); }
bool svgHtmlPoint(GumboTag t) { return t == GUMBO_TAG_FOREIGNOBJECT || t == GUMBO_TAG_DESC || t == GUMBO_TAG_TITLE; }

namespace {

// The parser's "special" elements.
bool special(GumboTag tag, Ns ns) {
  // The namespace comes first because one tag name can differ between them: title is special in
  // html but not in svg, where it still ends a scope scan.
  switch (ns) {
    case Ns::math:
      return mathText(tag) || tag == GUMBO_TAG_ANNOTATION_XML;
    case Ns::svg:
      return tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC;
    case Ns::html:
      break;
  }
  switch (tag) {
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
  // The foreign cases matter for HTML nested in foreign content: a scan for a p that starts inside
  // an svg foreignObject stops there and does not reach a p outside the svg.
  switch (ns) {
    case Ns::math:
      return mathText(tag) || tag == GUMBO_TAG_ANNOTATION_XML;
    case Ns::svg:
      return svgHtmlPoint(tag);
    case Ns::html:
      return inSet(tag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                           GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  }
  return false;
}

// A subset of the html scope boundaries. td, th and caption are left out, so a scan in table scope
// passes a cell on its way to the table, where an ordinary scope scan stops.
bool tableBoundary(GumboTag tag, Ns ns) {
  return ns == Ns::html && (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE);
}

// Independent of the thorough set: rb is only in this one, and the table parts are only in the
// other. A caller must test the bit it means and not infer one from the other.
bool impliedEnd(GumboTag tag, Ns ns) {
  return ns == Ns::html && inSet(tag, {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP,
                                       GUMBO_TAG_P, GUMBO_TAG_RP, GUMBO_TAG_RB, GUMBO_TAG_RT, GUMBO_TAG_RTC});
}

bool impliedEndThoroughly(GumboTag tag, Ns ns) {
  return ns == Ns::html &&
         inSet(tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTION,
                       GUMBO_TAG_OPTGROUP, GUMBO_TAG_P, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC, GUMBO_TAG_TBODY,
                       GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

// Cells and captions are not included, since text directly inside them is in a proper place and
// need not be moved.
bool tablePart(GumboTag tag, Ns ns) {
  return ns == Ns::html && inSet(tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

}  // namespace

// The kinds of every tag in every namespace, in a table made on first use.
std::uint8_t kindsOf(GumboTag tag, Ns ns) {
  using Row = std::array<std::uint8_t, GUMBO_TAG_LAST + 1>;
  // Initialised once even when several threads make the first call, as C++ guarantees for a local
  // static, and only read afterwards. A row has GUMBO_TAG_LAST + 1 entries, so GUMBO_TAG_LAST
  // itself is a valid index.
  static const std::array<Row, 3> table = [] {
    std::array<Row, 3> t{};
    // The 3 is the number of Ns values, which must stay numbered from 0 without gaps. Another
    // namespace needs a larger array and loop as well as a case in the switches above.
    for (int n = 0; n < 3; ++n)
      for (int g = 0; g <= GUMBO_TAG_LAST; ++g) {
        const auto tg = static_cast<GumboTag>(g);
        const auto nn = static_cast<Ns>(n);
        // An html table gets 1 + 2 + 4 + 32 = 39, an html p gets 1 + 8 + 16 = 25, and an svg title
        // gets only kScope, 2. The cast is needed because "|" yields an int; all six bits together
        // make 63, which fits.
        t[n][g] = static_cast<std::uint8_t>((special(tg, nn) ? kSpecial : 0) | (scopeBoundary(tg, nn) ? kScope : 0) |
                                            (tableBoundary(tg, nn) ? kTableScope : 0) | (impliedEnd(tg, nn) ? kImplied : 0) |
                                            (impliedEndThoroughly(tg, nn) ? kThorough : 0) |
                                            (tablePart(tg, nn) ? kTablePart : 0));
      }
    return t;
  }();
  // There is no bounds check: tag must lie between 0 and GUMBO_TAG_LAST.
  return table[static_cast<int>(ns)][tag];
}

// Does not look at t.end, so the caller has to ask this for start tags only.
bool breaksOutOfForeign(const scan::Tag& t) {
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
      // <font color=red> leaves foreign content, while <font class=x> stays in it as a foreign
      // element. The flag must have been filled by readTag before this is asked.
      return t.fontAttribute;
    default:
      return false;
  }
}

// Goes by tag alone, so the caller checks the namespace. a and nobr give false here; code that
// wants them must test for them itself.
bool isFormatting(GumboTag t) {
  return inSet(t, {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_S,
                   GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

}  // namespace quorvan::parse::markup
