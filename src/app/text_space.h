#pragma once
// Unicode white space for the views' "blank" tests and trimming (the full-width space U+3000
// matters here); the same definition the page readers use.
#include <string_view>

#include "parse/utf8text.h"

namespace quorvan::app {

using parse::isSpaceRune;
using parse::trimSpace;
inline bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

}  // namespace quorvan::app
