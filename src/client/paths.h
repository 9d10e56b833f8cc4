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
// dropped. A URL without scheme and host, with a broken escape or with a control byte
// anywhere, is an error.
Result<std::string> normalizeRequestURL(const std::string& url);
// A link of a page (a form's action, say) resolved against the page's own URL, as the path
// and query to send to the site; an error when it leads to another origin than base's
// (scheme, host and port) or does not resolve at all.
Result<std::string> sitePathOf(const std::string& base, const std::string& pageURL, const std::string& link);

}  // namespace quorvan::client
