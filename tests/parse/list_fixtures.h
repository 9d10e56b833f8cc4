#pragma once
// Helpers shared by the list-page reader tests.
#include <fstream>
#include <iterator>
#include <string>

#include "parse/dom.h"

namespace quorvan::parse::testing {

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(QUORVAN_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first "li" element of a parsed snippet; the snippet must hold one.
inline const Node& firstLi(const Document& doc) {
  return *firstChild(doc.root(), [](const Node& n) { return n.isElement("li"); });
}

inline const std::string origin = QUORVAN_DEFAULT_ORIGIN;

}  // namespace quorvan::parse::testing
