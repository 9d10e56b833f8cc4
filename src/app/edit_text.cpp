// The editor's buffer operations: insertion, deletion, lines, vertical movement, the visible
// part of the cursor's line, and the removal of a reply's mention.
#include <algorithm>

#include "app/editor.h"
#include "core/utf8text.h"
#include "term/layout.h"

namespace quorvan::app {

using term::cellWidth;
using term::clipRunes;
using term::runeWidth;

namespace {

std::int64_t clampIndex(std::int64_t i, std::size_t len) {
  return std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(len));
}

}  // namespace

std::u32string toRunes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = decodeRune(s, i);
    out.push_back(r.cp);
    i += r.len;
  }
  return out;
}

std::string toUTF8(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size() * 3);
  for (char32_t cp : runes) term::appendRune(out, cp);
  return out;
}

std::u32string insertRunes(std::u32string buf, std::int64_t pos, std::u32string_view runes) {
  buf.insert(static_cast<std::size_t>(clampIndex(pos, buf.size())), runes);
  return buf;
}

std::u32string deleteRunes(std::u32string buf, std::int64_t from, std::int64_t to) {
  from = std::max<std::int64_t>(from, 0);
  to = std::min<std::int64_t>(to, static_cast<std::int64_t>(buf.size()));
  if (from < to) buf.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  return buf;
}

std::int64_t lineStart(std::u32string_view buf, std::int64_t pos) {
  pos = clampIndex(pos, buf.size());
  if (pos == 0) return 0;
  const std::size_t lf = buf.rfind(U'\n', static_cast<std::size_t>(pos - 1));
  return lf == std::u32string_view::npos ? 0 : static_cast<std::int64_t>(lf) + 1;
}

std::int64_t lineEnd(std::u32string_view buf, std::int64_t pos) {
  pos = clampIndex(pos, buf.size());
  const std::size_t lf = buf.find(U'\n', static_cast<std::size_t>(pos));
  return lf == std::u32string_view::npos ? static_cast<std::int64_t>(buf.size()) : static_cast<std::int64_t>(lf);
}

std::int64_t moveCursorVertical(std::u32string_view buf, std::int64_t cursor, int dir) {
  const auto len = static_cast<std::int64_t>(buf.size());
  const std::int64_t start = lineStart(buf, std::min(cursor, len));
  const std::int64_t column = cursor - start;
  if (dir < 0) {
    if (start == 0) return cursor;
    const std::int64_t prev = lineStart(buf, start - 1);
    return std::min(prev + column, start - 1);
  }
  const std::int64_t end = lineEnd(buf, std::max<std::int64_t>(cursor, 0));
  if (end == len) return cursor;
  return std::min(end + 1 + column, lineEnd(buf, end + 1));
}

CursorLine editorCursorLine(std::u32string_view buf, std::int64_t cursor, int width) {
  cursor = clampIndex(cursor, buf.size());
  const std::int64_t start = lineStart(buf, cursor);
  const std::u32string_view line = buf.substr(static_cast<std::size_t>(start),
                                              static_cast<std::size_t>(lineEnd(buf, cursor) - start));
  const auto at = static_cast<std::size_t>(cursor - start);  // the cursor within the line
  const std::string text = toUTF8(line);
  const std::int64_t column = cellWidth(toUTF8(line.substr(0, at)));
  if (cellWidth(text) <= width) return {text, column};
  // Keep as much as fits of what lies before the cursor, within width - 2 cells: one for the
  // "…" in front and one for the cursor itself. Widths never go negative, so walking back
  // from the cursor finds the smallest start.
  std::size_t k = at;
  std::int64_t before = 0;
  while (k > 0 && before + runeWidth(line[k - 1]) <= width - 2) {
    before += runeWidth(line[k - 1]);
    --k;
  }
  if (k == 0) return {clipRunes(text, width), column};
  return {clipRunes("…" + toUTF8(line.substr(k)), width), before + 1};
}

std::u32string stripMention(std::u32string_view buf) {
  if (!buf.starts_with(U'@')) return std::u32string(buf);
  auto afterFirstSpace = [](std::u32string_view s, std::u32string_view& rest) {
    const std::size_t sp = s.find(U' ');
    if (sp == std::u32string_view::npos) return false;
    rest = s.substr(sp + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of(U' '), rest.size()));
    return true;
  };
  std::u32string_view rest;
  if (!afterFirstSpace(buf, rest)) return {};
  if (rest.starts_with(U'#')) {
    std::u32string_view after;
    if (!afterFirstSpace(rest, after)) return {};
    rest = after;
  }
  return std::u32string(rest);
}

}  // namespace quorvan::app
