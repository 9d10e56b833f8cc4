// The topic view: title and facts, then every post with its header line and wrapped text.
// Every post's text is kept wrapped in postCache, so the number of lines and the place of each
// header are sums; a frame finishes (links marked, headers with their age) only the lines it
// shows. Entries are rebuilt only when the post, the content width or the base URL changed;
// the lines are the same either way.
#include <algorithm>

#include "app/concat.h"
#include "app/links.h"
#include "app/reltime.h"
#include "app/state.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/style.h"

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

using term::cells;

std::string postHeader(const core::Post& p, std::size_t i, const RelTimeKey& age, std::int64_t c,
                       const Palette& colours) {
  const std::int64_t floor = p.Floor != 0 ? p.Floor : static_cast<std::int64_t>(i) + 1;
  const std::string label = i == 0 ? " 楼主 " : concat({" ", std::to_string(floor), "楼 "});
  const std::string tag = concat({colours.label, label, term::kReset, term::kBold, " ", term::kReset});
  std::string who = sanitize(p.Author);
  if (!p.AuthorID.empty()) who += concat({" · UID ", sanitize(p.AuthorID)});
  who += concat({" · ", relTimeText(age)});
  const std::int64_t fill = std::max<std::int64_t>(1, c - cellWidth(tag) - cellWidth(who) - 2);
  return concat({tag, colours.muted, repeat("─", fill), term::kReset, " ", colours.author, who, term::kReset});
}

// A post's text wrapped to the view. The links of a paragraph are marked before it is wrapped,
// so that a link wrapped over several rows is a link on each of them, to the whole address.
// Its pictures stand after the last line of their caption's paragraph.
std::vector<std::string> wrapPostText(std::string_view content, std::int64_t c, std::string_view base,
                                      std::vector<PictureAnchor>& anchors) {
  std::vector<std::string> lines;
  anchors.clear();
  for (const std::string& par : postParagraphs(content)) {
    const std::string linked = mayHoldLink(par) ? linkifyLine(absoluteURLRefsOn(par, base), base) : std::string();
    for (std::string& line : wrapCells(linked.empty() ? par : linked, cells(c - 4))) lines.push_back(std::move(line));
    if (par.find("[图片") == std::string::npos) continue;
    for (std::string& url : captionURLs(par))
      anchors.push_back({lines.empty() ? std::size_t{0} : lines.size() - 1, std::move(url)});
  }
  return lines;
}

}  // namespace

std::optional<PostLinesCache> App::wrapAhead(const std::vector<core::Post>& incoming, const Context& stop) const {
  // A post is as long as the page allows: the stop keys are asked every few posts.
  constexpr std::size_t kStopEvery = 8;
  PostLinesCache out;
  out.width = contentWidth();
  out.base = baseURL();
  out.palette = palette;
  const bool fits = postCache.width == out.width && postCache.base == out.base && postCache.palette == out.palette;
  out.entries.resize(incoming.size());
  for (std::size_t i = 0; i < incoming.size(); ++i) {
    if (i % kStopEvery == 0 && stop.checkStop()) return std::nullopt;
    const core::Post& p = incoming[i];
    PostLinesCache::Entry& e = out.entries[i];
    e.post.Content = p.Content;
    // A reload gives mostly the posts on screen again: their wrapping is taken over.
    const PostLinesCache::Entry* was = fits && i < postCache.entries.size() ? &postCache.entries[i] : nullptr;
    const bool same = was && was->wrapped && was->post.Content == p.Content;
    if (same) {
      e.wrappedText = was->wrappedText;
      e.anchors = was->anchors;
    } else {
      e.wrappedText = wrapPostText(p.Content, out.width, out.base, e.anchors);
    }
    e.pictureRows.assign(e.anchors.size(), 0);
    e.rows = static_cast<std::int64_t>(e.wrappedText.size());
    e.wrapped = true;
  }
  return out;
}

void App::adoptWrapped(PostLinesCache wrapped) {
  // Made for another width, base or palette (none of which a load changes): the layout wraps.
  if (wrapped.width != contentWidth() || wrapped.base != baseURL() || wrapped.palette != palette) return;
  postCache.width = wrapped.width;
  postCache.base = std::move(wrapped.base);
  postCache.palette = wrapped.palette;
  postCache.entries = std::move(wrapped.entries);
  // The next layout compares every post with its entry (in full, which is cheap) and wraps none;
  // it counts the pictures' rows again.
  postCache.everChecked = false;
  postCache.pictureRevision = 0;
}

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

void App::topicLayout(std::int64_t rows) {
  const std::int64_t c = contentWidth();
  std::string base = baseURL();
  PostLinesCache& cache = postCache;
  if (cache.width != c || cache.base != base || cache.palette != palette) {
    cache.entries.clear();
    cache.width = c;
    cache.base = std::move(base);
    cache.palette = palette;
    cache.everChecked = false;
  }
  cache.now = clockNow();
  cache.selectedFor = -1;
  cache.head[0] = concat({palette.heading, "  ", sanitize(topic.Title), term::kReset});
  cache.head[1] = concat({palette.muted, "  #", sanitize(topic.ID), " · 板块 ", valueOr(sanitize(topic.Category), "未知"),
                          " · 作者 ", sanitize(topic.Author), " · 回复 ", std::to_string(topic.Replies), " · 浏览 ",
                          std::to_string(topic.Views), term::kReset});
  cache.head[2] = concat({palette.muted, "  ", repeat("─", std::min<std::int64_t>(c - 2, 60)), term::kReset});
  cache.head[3] = concat({palette.muted, "  (没有帖子内容)", term::kReset});

  // A post's wrapped text stays while its text is the same string, unchanged in length; after
  // postsRevision moved (or when every line is wanted), every text is compared in full.
  const bool full = rows < 0 || !cache.everChecked || cache.revision != postsRevision;
  bool recount = full || cache.entries.size() != posts.size();
  cache.entries.resize(posts.size());
  const auto check = [&](std::size_t i, bool compareText) {
    PostLinesCache::Entry& e = cache.entries[i];
    const core::Post& p = posts[i];
    const bool same = e.wrapped && e.post.Content.size() == p.Content.size() &&
                      (compareText ? e.post.Content == p.Content : e.textAt == p.Content.data());
    e.textAt = p.Content.data();
    if (same) return false;
    e.post.Content = p.Content;
    e.wrappedText = wrapPostText(p.Content, c, cache.base, e.anchors);
    e.wrapped = true;
    e.finished = false;
    e.body.clear();
    countPictureRows(e);
    return true;
  };
  for (std::size_t i = 0; i < posts.size(); ++i) recount = check(i, full) || recount;
  cache.revision = postsRevision;
  cache.everChecked = true;
  // A picture came in (or went, or the way of drawing changed): every post's rows again.
  if (cache.pictureRevision != pictures.revision) {
    for (PostLinesCache::Entry& e : cache.entries) recount = countPictureRows(e) || recount;
    cache.pictureRevision = pictures.revision;
  }

  for (;;) {
    if (recount) {
      cache.starts.resize(posts.size());
      std::int64_t at = 3;
      for (std::size_t i = 0; i < posts.size(); ++i) {
        cache.starts[i] = at;
        at += 2 + cache.entries[i].rows;
      }
      cache.lines = posts.empty() ? 4 : at;
      recount = false;
    }
    if (full) break;
    // The posts on screen are compared in full on every frame.
    const std::int64_t first = std::clamp<std::int64_t>(scroll, 0, std::max<std::int64_t>(0, cache.lines - rows));
    for (std::size_t i = postAtLine(first); i < posts.size() && cache.starts[i] < first + rows; ++i)
      recount = check(i, true) || recount;
    if (!recount) break;
  }
  floorStarts = cache.starts;
}

std::size_t App::postAtLine(std::int64_t line) const {
  const auto& starts = postCache.starts;
  const auto it = std::upper_bound(starts.begin(), starts.end(), line);
  return it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin() - 1);
}

std::string_view App::topicLine(std::int64_t k) {
  PostLinesCache& cache = postCache;
  if (k < 3) return cache.head[k];
  if (posts.empty()) return k == 3 ? std::string_view(cache.head[3]) : std::string_view();
  const std::size_t i = postAtLine(k);
  PostLinesCache::Entry& e = cache.entries[i];
  const core::Post& p = posts[i];
  const std::int64_t offset = k - cache.starts[i];
  if (offset == 0) {
    const RelTimeKey age = relTimeKey(p.CreatedAt, cache.now);
    if (!e.hasHeader || e.age != age || e.post.Author != p.Author || e.post.AuthorID != p.AuthorID ||
        e.post.Floor != p.Floor) {
      e.header = postHeader(p, i, age, cache.width, palette);
      e.age = age;
      e.post.Author = p.Author;
      e.post.AuthorID = p.AuthorID;
      e.post.Floor = p.Floor;
      e.hasHeader = true;
    }
    if (static_cast<std::int64_t>(i) != sel) return e.header;
    if (cache.selectedFor != static_cast<std::int64_t>(i)) {
      cache.selected = concat({term::kReverse, padRunes(stripANSI(e.header), cells(cache.width - 1)), term::kReset});
      cache.selectedFor = static_cast<std::int64_t>(i);
    }
    return cache.selected;
  }
  if (offset > e.rows) return {};  // the empty line after a post
  if (!e.finished) finishBody(e);
  return e.body[static_cast<std::size_t>(offset - 1)];
}

void App::finishBody(PostLinesCache::Entry& e) {
  e.body.clear();
  e.pictureStart.clear();
  e.body.reserve(static_cast<std::size_t>(e.rows));
  std::size_t next = 0;  // the next picture
  const auto drawPictures = [&](std::size_t afterLine) {
    for (; next < e.anchors.size() && e.anchors[next].afterLine == afterLine; ++next) {
      const int rows = e.pictureRows[next];
      if (rows == 0) continue;
      const std::vector<std::string> drawn = pictureLines(e.anchors[next].url, rows);
      for (int r = 0; r < rows; ++r) {
        e.body.push_back(concat({"  │ ", drawn[static_cast<std::size_t>(r)]}));
        e.pictureStart.push_back(r == 0 ? static_cast<int>(next) : -1);
      }
    }
  };
  for (std::size_t k = 0; k < e.wrappedText.size(); ++k) {
    e.body.push_back(concat({"  │ ", e.wrappedText[k]}));
    e.pictureStart.push_back(-1);
    drawPictures(k);
  }
  drawPictures(0);  // a post whose text is only pictures has no lines to stand after
  e.finished = true;
}

bool App::countPictureRows(PostLinesCache::Entry& e) {
  std::int64_t rows = static_cast<std::int64_t>(e.wrappedText.size());
  e.pictureRows.resize(e.anchors.size());
  bool changed = false;
  for (std::size_t k = 0; k < e.anchors.size(); ++k) {
    const int n = pictureRowCount(e.anchors[k].url);
    changed = changed || n != e.pictureRows[k];
    e.pictureRows[k] = n;
    rows += n;
  }
  changed = changed || rows != e.rows;
  e.rows = rows;
  if (changed) {
    e.finished = false;
    e.body.clear();
  }
  return changed;
}

std::vector<std::string> App::postLines() {
  topicLayout(-1);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(postCache.lines));
  for (std::int64_t k = 0; k < postCache.lines; ++k) lines.emplace_back(topicLine(k));
  return lines;
}

}  // namespace quorvan::app
