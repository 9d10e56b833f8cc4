#pragma once
// Unicode white space, for the views' "blank" tests and trimming (U+3000 matters here).
#include <string_view>

namespace quorvan::app {

bool isSpaceRune(char32_t cp);
// The text without white space at either end.
std::string_view trimSpace(std::string_view s);
bool isBlank(std::string_view s);

}  // namespace quorvan::app
