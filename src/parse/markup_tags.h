#pragma once
// The tag sets of the HTML parser's tree construction, for the markup check's model of it
// (markup_model.h): which elements are "special", which end a scan for an element in scope or
// in table scope, which the implied end tags close, which foster parenting moves nodes away
// from, which are formatting elements, and which start tags break out of foreign content. Each
// set is the parser's own, in each namespace.
#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "parse/markup_scan.h"

namespace quorvan::parse::markup {

enum class Ns : std::uint8_t { html, svg, math };

// What the tree construction's tag sets say of an element, worked out once when it is made.
enum Kinds : std::uint8_t {
  kSpecial = 1,       // the parser's "special" elements
  kScope = 2,         // ends a scan for an element "in scope"
  kTableScope = 4,    // ends a scan "in table scope"
  kImplied = 8,       // closed by "generate implied end tags"
  kThorough = 16,     // and by the thorough kind
  kTablePart = 32,    // a target that foster parenting moves text and elements away from
};

inline bool inSet(GumboTag t, std::initializer_list<GumboTag> set) {
  return std::find(set.begin(), set.end(), t) != set.end();
}

inline bool isHeading(GumboTag t) {
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 || t == GUMBO_TAG_H5 ||
         t == GUMBO_TAG_H6;
}

// MathML's text integration points.
bool mathText(GumboTag t);
// SVG's HTML integration points.
bool svgHtmlPoint(GumboTag t);
// The kinds of a tag in a namespace.
std::uint8_t kindsOf(GumboTag tag, Ns ns);
// A start tag that closes foreign elements up to an HTML one or an integration point.
bool breaksOutOfForeign(const scan::Tag& t);
bool isFormatting(GumboTag t);

}  // namespace quorvan::parse::markup
