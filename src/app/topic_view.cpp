// The topic view: title and facts, then every post with its header line and wrapped text.
// Post headers and bodies are kept in postCache and rebuilt only when the post, the content
// width, the base URL or the shown age changed; the lines are the same either way.
#include <algorithm>

#include "app/concat.h"
#include "app/links.h"
#include "app/reltime.h"
#include "app/screen_lines.h"
#include "app/state.h"
#include "term/layout.h"
#include "term/sanitize.h"

namespace quorvan::app {

using term::cellWidth;
using term::padRunes;
using term::sanitize;
using term::splitLines;
using term::stripANSI;
using term::wrapCells;

namespace {

std::string repeat(std::string_view s, std::int64_t n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  for (std::int64_t i = 0; i < n; ++i) out.append(s);
  return out;
}

int cells(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, -1, 1 << 20)); }

std::string postHeader(const core::Post& p, std::size_t i, const RelTimeKey& age, std::int64_t c) {
  const std::int64_t floor = p.Floor != 0 ? p.Floor : static_cast<std::int64_t>(i) + 1;
  const std::string label = i == 0 ? " 楼主 " : concat({" ", std::to_string(floor), "楼 "});
  const std::string tag = concat({"\x1b[36m", label, "\x1b[0m", "\x1b[1m", " ", "\x1b[0m"});
  std::string who = sanitize(p.Author);
  if (!p.AuthorID.empty()) who += concat({" · UID ", sanitize(p.AuthorID)});
  who += concat({" · ", relTimeText(age)});
  const std::int64_t fill = std::max<std::int64_t>(1, c - cellWidth(tag) - cellWidth(who) - 2);
  return concat({tag, "\x1b[90m", repeat("─", fill), "\x1b[0m", " ", "\x1b[33m", who, "\x1b[0m"});
}

std::vector<std::string> postBody(std::string_view content, std::int64_t c, std::string_view base) {
  std::vector<std::string> body;
  for (const std::string& par : postParagraphs(content)) {
    for (const std::string& line : wrapCells(par, cells(c - 4))) {
      body.push_back(concat({"  │ ", linkifyLine(absoluteURLRefsOn(line, base), base)}));
    }
  }
  return body;
}

}  // namespace

std::vector<std::string> postParagraphs(std::string_view text) {
  std::string noCR;
  noCR.reserve(text.size());
  for (char ch : text) {
    if (ch != '\r') noCR.push_back(ch);
  }
  std::vector<std::string> pars;
  for (std::string_view piece : splitLines(noCR)) {
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    pars.push_back(sanitize(piece));  // the line feeds are gone; no control byte may stay
  }
  return pars;
}

void App::postLineViews(ScreenLines& out) {
  const std::int64_t c = contentWidth();
  const std::string base = baseURL();
  PostLinesCache& cache = postCache;
  if (cache.width != c || cache.base != base) {
    cache.entries.clear();
    cache.width = c;
    cache.base = base;
  }
  cache.entries.resize(posts.size());

  // Owned lines are viewed into as they are added, so their storage must not move.
  out.owned.reserve(out.owned.size() + 5);
  auto own = [&out](std::string line) {
    out.owned.push_back(std::move(line));
    out.lines.emplace_back(out.owned.back());
  };
  own(concat({"\x1b[1m\x1b[36m  ", sanitize(topic.Title), "\x1b[0m"}));
  own(concat({"\x1b[90m  #", sanitize(topic.ID), " · 板块 ", valueOr(sanitize(topic.Category), "未知"), " · 作者 ",
              sanitize(topic.Author), " · 回复 ", std::to_string(topic.Replies), " · 浏览 ",
              std::to_string(topic.Views), "\x1b[0m"}));
  own(concat({"\x1b[90m  ", repeat("─", std::min<std::int64_t>(c - 2, 60)), "\x1b[0m"}));

  floorStarts.clear();
  const core::Time now = clockNow();
  for (std::size_t i = 0; i < posts.size(); ++i) {
    const core::Post& p = posts[i];
    PostLinesCache::Entry& e = cache.entries[i];
    const RelTimeKey age = relTimeKey(p.CreatedAt, now);
    const bool headerValid = e.hasHeader && e.age == age && e.post.Author == p.Author &&
                             e.post.AuthorID == p.AuthorID && e.post.Floor == p.Floor;
    const bool bodyValid = e.hasBody && e.post.Content == p.Content;
    if (!headerValid) {
      e.header = postHeader(p, i, age, c);
      e.age = age;
      e.hasHeader = true;
    }
    if (!bodyValid) {
      e.body = postBody(p.Content, c, base);
      e.hasBody = true;
    }
    if (!headerValid || !bodyValid) e.post = p;

    floorStarts.push_back(static_cast<std::int64_t>(out.lines.size()));
    if (static_cast<std::int64_t>(i) == sel) {
      own(concat({"\x1b[7m", padRunes(stripANSI(e.header), cells(c - 1)), "\x1b[0m"}));
    } else {
      out.lines.emplace_back(e.header);
    }
    out.lines.insert(out.lines.end(), e.body.begin(), e.body.end());
    out.lines.emplace_back();
  }
  if (posts.empty()) own("\x1b[90m  (没有帖子内容)\x1b[0m");
}

std::vector<std::string> App::postLines() {
  ScreenLines l;
  postLineViews(l);
  return std::vector<std::string>(l.lines.begin(), l.lines.end());
}

}  // namespace quorvan::app
