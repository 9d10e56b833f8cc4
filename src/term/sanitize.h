#pragma once
// Text from the site made safe for the terminal.
#include <string>
#include <string_view>

namespace quorvan::term {

// CR/LF and tab become spaces; other C0, DEL, C1 and bidirectional overrides/isolates become
// U+FFFD (so do bytes that are not valid UTF-8).
std::string sanitize(std::string_view s);
// The same, but line feeds are kept, for texts that the views split into lines themselves.
std::string sanitizeLines(std::string_view s);

}  // namespace quorvan::term
