#include "core/json_text.h"

namespace quorvan::inline core {

namespace {

bool jsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a JSON value can begin with.
bool startsValue(char c) {
  return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
         c == 'n';
}

}  // namespace

int jsonDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

JSONShape jsonShape(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && jsonBlank(text[first])) ++first;
  if (first == text.size() || !startsValue(text[first])) return JSONShape::invalid;
  if (jsonDepth(text, kMaxJSONDepth) > kMaxJSONDepth) return JSONShape::tooDeep;
  std::string repaired;
  if (repairUTF8(text, repaired)) text = repaired;
  return nlohmann::json::accept(text) ? JSONShape::valid : JSONShape::invalid;
}

Error jsonTooDeepError() { return Error{"JSON 嵌套过深（超过 " + std::to_string(kMaxJSONDepth) + " 层）"}; }

std::string jsonParseMessage(const std::string& what) {
  const std::size_t close = what.find("] ");
  return what.starts_with("[json.exception.") && close != std::string::npos ? what.substr(close + 2) : what;
}

}  // namespace quorvan::inline core
