// The editor's buffer operations: insertion, deletion, lines, vertical movement, the visible
// part of the cursor's line, and the removal of a reply's mention.
#include <algorithm>

#include "app/editor.h"
#include "core/utf8text.h"
#include "term/clusters.h"
#include "term/layout.h"

namespace quorvan::app {

using term::clipRunes;
using term::clusterEnd;
using term::clusterStart;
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
  // Written through a pointer into room for the longest form: the editor converts its buffer
  // for every drawing.
  std::string out(runes.size() * 4, '\0');
  char* p = out.data();
  for (char32_t cp : runes) p = encodeRune(cp, p);
  out.resize(static_cast<std::size_t>(p - out.data()));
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

std::int64_t nextCluster(std::u32string_view buf, std::int64_t cursor) {
  return static_cast<std::int64_t>(clusterEnd(buf, static_cast<std::size_t>(clampIndex(cursor, buf.size()))));
}

std::int64_t prevCluster(std::u32string_view buf, std::int64_t cursor) {
  const std::int64_t at = clampIndex(cursor, buf.size());
  return at == 0 ? 0 : static_cast<std::int64_t>(clusterStart(buf, static_cast<std::size_t>(at - 1)));
}

std::int64_t moveCursorVertical(std::u32string_view buf, std::int64_t cursor, int dir) {
  const auto len = static_cast<std::int64_t>(buf.size());
  const std::int64_t start = lineStart(buf, std::min(cursor, len));
  const std::int64_t column = cursor - start;
  // The same column may fall inside a character of the other line: the cursor then stands
  // before that character.
  auto whole = [&](std::int64_t at) {
    return static_cast<std::int64_t>(clusterStart(buf, static_cast<std::size_t>(at)));
  };
  if (dir < 0) {
    if (start == 0) return cursor;
    const std::int64_t prev = lineStart(buf, start - 1);
    return whole(std::min(prev + column, start - 1));
  }
  const std::int64_t end = lineEnd(buf, std::max<std::int64_t>(cursor, 0));
  if (end == len) return cursor;
  return whole(std::min(end + 1 + column, lineEnd(buf, end + 1)));
}

CursorLine editorCursorLine(std::u32string_view buf, std::int64_t cursor, int width) {
  // Only what can be on screen is measured: the walks stop a little beyond the box's width,
  // so drawing the cursor's line costs the same in a line of ten characters or of ten thousand.
  const std::size_t n = buf.size();
  const auto at = static_cast<std::size_t>(clampIndex(cursor, n));
  auto inLine = [&](std::size_t i) { return i < n && buf[i] != U'\n'; };
  // Up to where the text from `from` stops fitting into room cells (one character beyond, so
  // that clipRunes sees the cut), or the end of the line.
  auto shownEnd = [&](std::size_t from, std::int64_t room) {
    std::int64_t used = 0;
    while (inLine(from) && used <= room) used += runeWidth(buf[from++]);
    return from;
  };

  // Does the whole line fit? Measure back to its start and on to its end, giving up as soon as
  // the width is passed.
  std::size_t s = at;
  std::int64_t prefix = 0;
  while (s > 0 && buf[s - 1] != U'\n' && prefix <= width) prefix += runeWidth(buf[--s]);
  if ((s == 0 || buf[s - 1] == U'\n') && prefix <= width) {
    std::size_t e = at;
    std::int64_t total = prefix;
    while (inLine(e) && total <= width) total += runeWidth(buf[e++]);
    if (!inLine(e) && total <= width) return {toUTF8(buf.substr(s, e - s)), prefix};
  }

  // It does not. Keep as much as fits of what lies before the cursor, within width - 2 cells:
  // one for the "…" in front and one for the cursor itself. Widths never go negative, so
  // walking back from the cursor finds the smallest start; it goes by whole characters, so
  // that the shown part never begins with a lone combining mark or half a flag.
  std::size_t k = at;
  std::int64_t before = 0;
  while (k > 0 && buf[k - 1] != U'\n') {
    const std::size_t j = clusterStart(buf, k - 1);
    std::int64_t w = 0;
    for (std::size_t i = j; i < k; ++i) w += runeWidth(buf[i]);
    if (before + w > width - 2) break;
    before += w;
    k = j;
  }
  if (k == 0 || buf[k - 1] == U'\n') return {clipRunes(toUTF8(buf.substr(k, shownEnd(k, width) - k)), width), before};
  return {clipRunes("…" + toUTF8(buf.substr(k, shownEnd(k, width - 1) - k)), width), before + 1};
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
