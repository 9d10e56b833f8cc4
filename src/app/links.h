#pragma once
// The link pattern and the base-URL form of absoluteURLRefs, for the line builders that hold
// the base URL already (it is read once per frame, not once per line).
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quorvan::app {

// An http(s) URL or a /topic/ or /user/ site path, up to the first character that a URL cannot
// hold unencoded (white space, CJK text, full-width punctuation, quotes, "]"); the line builders
// leave a final ".", ",", ";", ":", "!" or "?", and a ")" that closes nothing in it, outside.
// Compiled once, on first use.
const re2::RE2& urlRe();
// A quick look before the pattern: false when text cannot hold a link.
bool mayHoldLink(std::string_view text);
std::string absoluteURLRefsOn(std::string_view text, std::string_view base);

}  // namespace quorvan::app
