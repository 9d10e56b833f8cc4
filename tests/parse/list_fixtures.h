#pragma once
// Helpers shared by the list-page reader tests.
#include <string>

#include "parse/dom.h"
#include "read_fixture.h"

namespace quorvan::parse::testing {

// The first "li" element of a parsed snippet; the snippet must hold one.
inline const Node& firstLi(const Document& doc) {
  return *firstChild(doc.root(), [](const Node& n) { return n.isElement("li"); });
}

inline const std::string origin = QUORVAN_DEFAULT_ORIGIN;

}  // namespace quorvan::parse::testing
