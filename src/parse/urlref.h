#pragma once
// The parts of a link that the page readers look at: its path and its query. Links come
// from page markup, so anything malformed is refused rather than guessed at.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::parse {

struct URLRef {
  std::string path;      // percent-decoded ("+" stays "+")
  std::string rawQuery;  // as written, between "?" and "#"
};

// Parses an absolute or relative link. Refused (nullopt): control characters, a bad percent
// escape in path or fragment, a colon in the first segment of a scheme-less relative link,
// or a malformed authority (bad user info, host character or port). A link with a scheme
// but no "/" after it ("mailto:x") has an empty path.
std::optional<URLRef> parseURLRef(std::string_view ref);

// The path without its leading and trailing "/", split at "/". An empty path gives one
// empty segment.
std::vector<std::string_view> pathSegments(std::string_view path);

// The first value of a query parameter: pairs split at "&", key and value percent-decoded
// with "+" as a space; a pair that does not decode is skipped. Empty when absent.
std::string queryValue(std::string_view rawQuery, std::string_view key);

// Percent-decoding; nullopt on a "%" not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace);

}  // namespace quorvan::parse
