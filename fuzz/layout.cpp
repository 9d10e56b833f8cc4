// Fuzz target: the cell-width layer and sanitizing. The first byte gives the width (-2 to 127),
// the rest is the text. Besides not crashing: sanitized text holds no control character (but
// kept line feeds), DEL, C1 control or bidirectional override and is valid UTF-8; wrapped
// lines are never wider than the width but for a single wider character, hold no line feed
// and are valid UTF-8; clipped and padded text has the promised width.
#include <string>
#include <vector>

#include "oracle.h"
#include "targets.h"
#include "term/layout.h"
#include "term/sanitize.h"

namespace quorvan::fuzz {

namespace {

void safeText(std::string_view s, bool lineFeeds) {
  check(validUTF8(s), "sanitized text is valid UTF-8");
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    const char32_t c = r.cp;
    check(!(c < 0x20 && !(lineFeeds && c == '\n')), "sanitized text holds no C0 control");
    check(c != 0x7f && !(c >= 0x80 && c <= 0x9f), "sanitized text holds no DEL or C1 control");
    check(!(c >= 0x202a && c <= 0x202e) && !(c >= 0x2066 && c <= 0x2069), "sanitized text holds no bidi override");
    i += r.len;
  }
}

// The visible characters of a line that take cells.
int wideRunes(std::string_view line) {
  const std::string plain = term::stripANSI(line);
  int n = 0;
  for (std::size_t i = 0; i < plain.size();) {
    const Rune r = decodeRune(plain, i);
    n += term::runeWidth(r.cp) > 0;
    i += r.len;
  }
  return n;
}

void wrapped(std::string_view text, int width) {
  const std::vector<std::string> out = term::wrapCells(text, width);
  check(!out.empty(), "wrapping gives at least one line");
  for (const std::string& line : out) {
    check(validUTF8(line), "wrapped lines are valid UTF-8");
    check(line.find('\n') == std::string::npos, "wrapped lines hold no line feed");
    check(term::cellWidth(line) <= std::max(width, 0) || wideRunes(line) == 1, "wrapped lines fit the width");
  }
}

}  // namespace

int layout(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = static_cast<int>(data[0] % 130) - 2;
  const std::string_view input = text(data + 1, size - 1);

  const std::string plain = term::sanitize(input);
  safeText(plain, false);
  const std::string kept = term::sanitizeLines(input);
  safeText(kept, true);

  wrapped(input, width);
  wrapped(kept, width);

  const std::string clipped = term::clipRunes(input, width);
  check(term::cellWidth(clipped) <= std::max(width, 0), "clipped text fits the width");
  if (width >= 0) check(term::cellWidth(term::padRunes(plain, width)) == width, "padded text has the width");
  check(term::stripANSI(input).find('\x1b') == std::string::npos, "stripped text holds no escape");
  check(term::cellWidth(term::stripANSI(plain)) == term::cellWidth(plain), "sanitized text has no sequences");
  return 0;
}

}  // namespace quorvan::fuzz
