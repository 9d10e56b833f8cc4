#pragma once
// URL text helpers of the session.
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorvan::client {

std::string trimTrailingSlashes(std::string s);
// One path segment: letters, digits and - _ . ~ $ & + : = @ stay, every other byte is %XX.
std::string pathSegmentEscape(std::string_view s);
// An absolute URL in the form it is sent: path bytes that may not appear in a path are
// percent-encoded (escapes already there stay), the query is kept as written, a fragment is
// dropped. A URL without scheme and host, or with a broken escape, is an error.
Result<std::string> normalizeRequestURL(const std::string& url);

}  // namespace quorvan::client
