#pragma once
// JSON text that comes from outside the program (site answers, JSON:API documents, the
// configuration file), made fit for the JSON library before it is parsed: nesting deeper than
// any real document is refused up front (the library builds, copies and reads its trees by
// recursion, and eight megabytes of "[" would cost gigabytes), and a byte that is not UTF-8
// becomes U+FFFD instead of failing the whole document.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/utf8_valid.h"

namespace quorvan::inline core {

inline constexpr int kMaxJSONDepth = 128;

enum class JSONShape {
  valid,    // one JSON value, surrounding white space allowed
  tooDeep,  // arrays and objects open more than kMaxJSONDepth deep
  invalid,  // anything else
};

// What text is, with invalid UTF-8 read as U+FFFD. Text that cannot begin a JSON value (an
// HTML page) is told apart at its first non-blank byte.
JSONShape jsonShape(std::string_view text);

// The deepest nesting of arrays and objects, counted up to limit + 1 (strings skipped).
int jsonDepth(std::string_view text, int limit);

Error jsonTooDeepError();
// The library's parse message without its bracketed exception id.
std::string jsonParseMessage(const std::string& what);

// One JSON document from text, with the two rules above.
template <class J = nlohmann::json>
Result<J> parseJSON(std::string_view text) {
  if (jsonDepth(text, kMaxJSONDepth) > kMaxJSONDepth) return std::unexpected(jsonTooDeepError());
  std::string repaired;
  if (repairUTF8(text, repaired)) text = repaired;
  try {
    return J::parse(text);
  } catch (const typename J::exception& e) {
    return fail(jsonParseMessage(e.what()));
  }
}

}  // namespace quorvan::inline core
