#pragma once
// Helpers shared by the list-page reader tests.
#include <string>

#include "parse/dom.h"
#include "support/files.h"

namespace quorvan::testing {

// The first "li" element of a parsed snippet; the snippet must hold one.
inline const parse::Node& firstLi(const parse::Document& doc) {
  return *parse::firstChild(doc.root(), [](const parse::Node& n) { return n.isElement("li"); });
}

inline const std::string origin = QUORVAN_DEFAULT_ORIGIN;

}  // namespace quorvan::testing
