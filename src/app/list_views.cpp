// The list views: topic list, activity tabs and private messages. Site texts are made safe,
// wrapped as plain text, and only then coloured and linked.
#include <algorithm>

#include "app/concat.h"
#include "app/links.h"
#include "app/reltime.h"
#include "app/state.h"
#include "core/utf8text.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/style.h"

namespace quorvan::app {

using term::cellWidth;
using term::clipRunes;
using term::kReset;
using term::padRunes;
using term::sanitize;
using term::sanitizeLines;
using term::stripANSI;
using term::wrapCells;

namespace {

// The line of a list without entries.
std::string emptyList(const Palette& colours) { return concat({colours.muted, "  (空)", term::kReset}); }

using term::cells;

// A selected line: reverse video over the line padded to c cells. Every reset inside the line
// (after a coloured part, a green dot) switches reverse video on again, so that it holds to
// the last cell.
std::string reverse(std::string_view line, std::int64_t c) {
  std::string kept;
  kept.reserve(line.size() + 16);
  for (std::size_t at = 0;;) {
    const std::size_t r = line.find(kReset, at);
    if (r == std::string_view::npos) {
      kept.append(line.substr(at));
      break;
    }
    kept.append(line.substr(at, r + kReset.size() - at)).append(term::kReverse);
    at = r + kReset.size();
  }
  return concat({term::kReverse, padRunes(kept, cells(c)), kReset});
}

}  // namespace

std::int64_t App::contentWidth() const { return std::max<std::int64_t>(20, width - 4); }

std::vector<std::string> App::topicLines() {
  const std::int64_t c = contentWidth();
  std::vector<std::string> lines;
  lines.reserve(topics.size() + 2);
  lines.push_back(concat({term::kBold, "  主题", kReset, palette.muted, "  (回复 · 板块 · 作者)", kReset}));
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const core::Topic& t = topics[i];
    // Floors added since the user last read the topic follow the reply count in a colour of
    // their own; a topic never read, or read to its end, shows none.
    const std::optional<std::int64_t> gained = newFloorsOf(t);
    const std::string fresh = gained && *gained > 0 ? concat({" +", std::to_string(*gained)}) : "";
    const std::string count = concat({" ", std::to_string(t.Replies)});
    const std::string rest = concat({" · ", sanitize(t.Category), " · ", sanitize(t.Author)});
    std::string pin = t.Pinned ? concat({palette.pin, "[顶]", kReset, " "}) : "";
    // Among the site's results, the store's hits that the site did not give.
    if (listKind == ListKind::search && !search.localOnly && i >= search.localFrom)
      pin += concat({palette.muted, "（本地）", kReset, " "});
    const std::int64_t metaCells = cellWidth(count) + cellWidth(fresh) + cellWidth(rest);
    const std::int64_t room = std::max<std::int64_t>(10, c - metaCells - cellWidth(pin) - 4);
    const std::string title = clipRunes(sanitize(t.Title), cells(room));
    if (static_cast<std::int64_t>(i) == sel) {
      lines.push_back(concat({term::kReverse, " >", stripANSI(pin), title, count, fresh, rest, kReset}));
    } else if (fresh.empty()) {
      lines.push_back(concat({"  ", pin, title, palette.muted, count, rest, kReset}));
    } else {
      lines.push_back(concat({"  ", pin, title, palette.muted, count, kReset, palette.fresh, fresh, kReset,
                              palette.muted, rest, kReset}));
    }
  }
  if (topics.empty()) lines.push_back(emptyList(palette));
  return lines;
}

std::vector<std::string> App::activityLines() {
  const std::int64_t c = contentWidth();
  const std::string base = baseURL();
  const core::Time now = clockNow();
  std::vector<std::string> lines;

  std::string bar = "  ";
  int n = 1;
  for (const ActivityTab& tab : activityTabs) {
    bar += concat({tab.key == activityTab ? std::string_view(term::kReverse) : palette.muted, " "});
    bar += concat({std::to_string(n++), " ", tab.label, " ", kReset, " "});
  }
  lines.push_back(std::move(bar));

  itemStarts.clear();
  itemEnds.clear();
  for (std::size_t k = 0; k < activity.size(); ++k) {
    const core::ActivityItem& it = activity[k];
    const bool selected = static_cast<std::int64_t>(k) == sel;
    itemStarts.push_back(static_cast<std::int64_t>(lines.size()));

    std::string meta = sanitize(it.Kind);
    if (!it.CreatedAt.isZero()) meta += concat({" · ", relTimeAt(it.CreatedAt, now)});
    if (it.Floor > 0) meta += concat({" · #", std::to_string(it.Floor)});
    const std::string title = clipRunes(sanitize(it.Title), cells(c - cellWidth(meta) - 6));
    std::string head = concat({"  [", meta, "] ", title});
    if (selected) head = reverse(stripANSI(head), c);
    lines.push_back(std::move(head));

    const std::size_t bodyStart = lines.size();
    // Links are marked before the text is wrapped: one wrapped over rows is a link on each.
    const std::string text = sanitizeLines(it.Text);
    for (const std::string& line : wrapCells(linkifyLine(absoluteURLRefsOn(text, base), base), cells(c - 6))) {
      if (isBlank(term::stripANSI(line))) continue;
      lines.push_back(concat({palette.muted, "      ", line, kReset}));
    }
    if (!it.URL.empty()) {
      lines.push_back(concat({palette.muted, "      ", linkifyLine(absoluteURL(sanitize(it.URL)), base), kReset}));
    }
    if (selected) {
      for (std::size_t j = bodyStart; j < lines.size(); ++j) lines[j] = reverse(lines[j], c);
    }
    itemEnds.push_back(static_cast<std::int64_t>(lines.size()));
  }
  if (activity.empty()) lines.push_back(emptyList(palette));
  return lines;
}

std::vector<std::string> App::messageLines() {
  const std::int64_t c = contentWidth();
  const core::Time now = clockNow();
  std::vector<std::string> lines;
  lines.push_back(concat({term::kBold, "  私信", kReset}));

  messageStarts.clear();
  messageEnds.clear();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const core::Message& m = messages[i];
    messageStarts.push_back(static_cast<std::int64_t>(lines.size()));

    std::string head = concat({"  ", valueOr(sanitize(m.From), "未知用户")});
    if (!m.FromUID.empty()) head += concat({" · UID ", sanitize(m.FromUID)});
    const std::string when = !m.CreatedLabel.empty() ? sanitize(m.CreatedLabel) : relTimeAt(m.CreatedAt, now);
    if (!when.empty()) head += concat({" · ", when});
    if (m.Unread) head = concat({palette.mark, "● ", kReset, trimSpace(head)});
    const bool selected = static_cast<std::int64_t>(i) == sel;
    lines.push_back(selected ? reverse(head, c) : std::move(head));

    for (const std::string& line : wrapCells(sanitizeLines(m.Content), cells(c - 4))) {
      std::string body = concat({palette.muted, "    ", line, kReset});
      lines.push_back(selected ? reverse(body, c) : std::move(body));
    }
    messageEnds.push_back(static_cast<std::int64_t>(lines.size()));
  }
  if (messages.empty()) lines.push_back(emptyList(palette));
  return lines;
}

}  // namespace quorvan::app
