// One frame of the screen: header, content rows with the scrollbar, status and key hints.
// layout() lays the view out (its lines, their places, the scroll, the rows on screen);
// frame() builds the frame in memory from the state it left; render() does both and writes the
// frame with one write, so the terminal never shows half a frame and tests can compare frames
// without a terminal.
#include <algorithm>
#include <iterator>

#include "app/concat.h"
#include "app/state.h"
#include "term/frame_writer.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/screen_control.h"
#include "term/style.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

using term::cellWidth;
using term::clipRunes;
using term::cursorTo;
using term::padRunes;
using term::sanitize;
using term::spaces;

namespace {

using term::cells;

// A window below the minimum: the notice alone, centred, as much of it as fits.
std::string smallWindowFrame(std::int64_t cols, std::int64_t rows) {
  const std::string lines[] = {"窗口太小", concat({"至少需要 ", std::to_string(kMinWidth), "x", std::to_string(kMinHeight)})};
  const std::int64_t n = std::min<std::int64_t>(std::size(lines), rows);
  const std::int64_t top = (rows - n) / 2 + 1;
  std::string out = concat({term::kCursorHome, term::kClearScreen});
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string line = clipRunes(lines[i], cells(cols));
    const std::int64_t col = (cols - cellWidth(line)) / 2 + 1;
    out.append(cursorTo(static_cast<int>(top + i), static_cast<int>(col))).append(line);
  }
  return out;
}

}  // namespace

std::pair<std::int64_t, std::int64_t> scrollbarFor(std::int64_t rows, std::int64_t lines, std::int64_t scroll) {
  if (lines <= rows) return {0, 0};
  const std::int64_t t = std::clamp<std::int64_t>(rows * rows / lines, 1, std::max<std::int64_t>(rows, 1));
  std::int64_t p = lines - rows < 1 ? 0 : scroll * (rows - t) / (lines - rows);
  if (p + t > rows) p = rows - t;
  return {p, p + t};
}

std::vector<std::string> App::buildLines() {
  switch (view) {
    case View::help: return helpLines();
    case View::topic: return postLines();
    case View::topics: return topicLines();
    case View::activity: return activityLines();
    case View::messages: return messageLines();
  }
  return {};
}

void App::layout() {
  shownLines.clear();
  if (width == 0) return;
  // The topic view finishes only the lines on screen; the others are short and built afresh.
  const std::int64_t r = viewportHeight();
  std::vector<std::string> built;
  if (view == View::topic) {
    topicLayout(r);
    lineCount = postCache.lines;
  } else {
    built = buildLines();
    lineCount = static_cast<std::int64_t>(built.size());
  }
  clampScroll();
  for (std::int64_t k = scroll; k < std::min(scroll + r, lineCount); ++k) {
    if (view == View::topic) {
      shownLines.emplace_back(topicLine(k));
    } else {
      shownLines.push_back(std::move(built[static_cast<std::size_t>(k)]));
    }
  }
  // The text of an active find, marked wherever it is on screen (not in a selected row, which
  // is reverse video whole).
  if (find.active() && find.scope == findScope()) {
    for (std::string& line : shownLines) {
      if (!line.starts_with(std::string_view(term::kReverse))) line = markMatches(line, find.needle, palette.found, palette.foundEnd);
    }
  }
  schedulePictures(r);
}

std::vector<std::string> App::frameRows() const {
  if (width == 0 || tooSmall()) return {};
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(height));

  std::string title = " quorvan ";
  const std::string stored = storedMark();
  switch (view) {
    case View::help:
      title += "· 全部快捷键";
      break;
    case View::topic: {
      const std::string k = valueOr(sanitize(topic.Category), "未知板块");
      title += concat({"· [", k, "] ",
                       clipRunes(sanitize(topic.Title), cells(width - cellWidth(k) - 34 - cellWidth(stored)))});
      break;
    }
    case View::activity:
      title += concat({"· 我的", activityTabTitle(activityTab)});
      break;
    case View::messages:
      title += "· 私信";
      break;
    case View::topics:
      title += concat({"· ", topicListTitle(), " 第 ", std::to_string(page), " 页"});
      break;
  }
  title += stored;
  if (loading) title += "  [加载中…]";
  if (local.offline) title += "  [离线]";
  rows.push_back(concat({palette.heading, padRunes(title, cells(width - 1)), term::kReset, term::kEraseToLineEnd}));

  const std::int64_t r = viewportHeight();
  const auto [thumbStart, thumbEnd] = scrollbarFor(r, lineCount, scroll);
  const std::string blank = spaces(cells(width - 2));
  for (std::int64_t i = 0; i < r; ++i) {
    std::string& out = rows.emplace_back();
    out.reserve(static_cast<std::size_t>(width) * 4);
    if (i < static_cast<std::int64_t>(shownLines.size())) {
      out.append(padRunes(shownLines[static_cast<std::size_t>(i)], cells(width - 2)));
    } else {
      out.append(blank);
    }
    if (lineCount <= r) {
      out.push_back(' ');
    } else if (i >= thumbStart && i < thumbEnd) {
      out.append(palette.mark).append("█").append(term::kReset);
    } else {
      out.append(palette.muted).append("│").append(term::kReset);
    }
    out.append(term::kEraseToLineEnd);
  }

  const std::string position = concat({std::to_string(std::min(scroll + r, lineCount)), "/", std::to_string(lineCount)});
  const std::int64_t statusRoom = width - static_cast<std::int64_t>(position.size()) - 4;
  const std::string statusText = concat({" ", clipRunes(sanitize(status), cells(statusRoom)), " ", position});
  rows.push_back(concat({palette.muted, padRunes(statusText, cells(width - 1)), term::kReset, term::kEraseToLineEnd}));
  rows.push_back(concat({term::kReverse, padRunes(concat({" ", fitHints(helpText(), cells(width - 2))}), cells(width - 1)),
                         term::kReset, term::kEraseToLineEnd}));
  return rows;
}

std::string App::frame() const {
  if (width == 0) return "";
  if (tooSmall()) return smallWindowFrame(windowWidth, windowHeight);
  return term::FrameWriter::wholeText(frameRows());
}

void App::render() {
  layout();
  if (width == 0 || !term.write) return;
  std::string out;
  if (tooSmall()) {
    // The notice alone, drawn whole; the frame after it is whole too.
    out = smallWindowFrame(windowWidth, windowHeight);
    frames.forget();
    out += pictureGraphics();  // takes away the placements of the frame before
  } else {
    // Pictures drawn outside the text (kitty, sixels) lie over rows the writer does not know
    // of: when one moves, comes or goes, the whole frame is drawn, which clears what they left,
    // and each is drawn again after it. Otherwise they stay where they are.
    if (picturesMoved()) frames.forget();
    out = frames.update(frameRows(), cells(width));
    if (frames.wroteWhole()) out += pictureGraphics();
  }
  if (out.empty()) return;  // the frame on screen is this one
  term.write(concat({term::kSyncBegin, out, term::kSyncEnd}));
}

}  // namespace quorvan::app
