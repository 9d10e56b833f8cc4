/*
 * Judges JSON text without building a tree from it. One cheap scan, which knows only strings,
 * brackets and commas, bounds nesting and size; jsonShape runs it before the library's parser,
 * which then settles syntax and the exact count of values. The remaining functions word the
 * failures that the header's readJSON reports.
 */
#include "core/json_text.h"

#include <cstdint>

namespace quorvan::inline core {

namespace {

bool jsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a JSON value can begin with.
bool startsValue(char c) {
  return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
         c == 'n';
}

}  // namespace

JSONBounds jsonBounds(std::string_view text, int depthLimit, std::size_t valueLimit) {
  JSONBounds b;
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped byte, so that the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > b.depth) {
        b.depth = depth;
        // Leaves with depth at depthLimit + 1, which is how a caller sees that the limit was
        // passed.
        if (b.depth > depthLimit) return b;
      }
    } else if (c == ',') {
      // Only a lower bound: [1,2,3] gives 2 here, while the parser's counter reaches 4, the array
      // included.
      if (++b.values > valueLimit) return b;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return b;
}

int jsonDepth(std::string_view text, int limit) { return jsonBounds(text, limit, SIZE_MAX).depth; }

JSONShape jsonShape(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && jsonBlank(text[first])) ++first;
  if (first == text.size() || !startsValue(text[first])) return JSONShape::invalid;
  const JSONBounds bounds = jsonBounds(text, kMaxJSONDepth, kMaxJSONElements);
  if (bounds.depth > kMaxJSONDepth) return JSONShape::tooDeep;
  if (bounds.values > kMaxJSONElements) return JSONShape::tooLarge;
  // Must outlive the parse, since text may become a view of it.
  std::string repaired;
  if (repairUTF8(text, repaired)) text = repaired;
  // The parser's own test, counting as it goes: a document past the budget is not read to its end.
  nlohmann::detail::json_sax_acceptor<nlohmann::json> accept;
  json_bounds::Counter<nlohmann::json, nlohmann::detail::json_sax_acceptor<nlohmann::json>> counter(accept, nullptr, kMaxJSONElements);
  const bool valid = nlohmann::json::sax_parse(text, &counter);
  // Passing the budget also makes sax_parse return false, so this is asked before valid is.
  if (counter.failure() == JSONFailure::tooLarge) return JSONShape::tooLarge;
  return valid ? JSONShape::valid : JSONShape::invalid;
}

Error jsonTooDeepError() { return Error{"JSON 嵌套过深（超过 " + std::to_string(kMaxJSONDepth) + " 层）"}; }

Error jsonTooLargeError(std::size_t maxValues) {
  return Error{"JSON 数据过多（超过 " + std::to_string(maxValues) + " 个值）"};
}

Error jsonStoppedError() { return stoppedError(); }

std::string jsonParseMessage(const std::string& what) {
  // "[json.exception.parse_error.101] parse error" becomes "parse error"; a message without that
  // prefix comes back whole.
  const std::size_t close = what.find("] ");
  return what.starts_with("[json.exception.") && close != std::string::npos ? what.substr(close + 2) : what;
}

}  // namespace quorvan::inline core
