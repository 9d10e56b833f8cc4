// The frame differ: cells compared with the last frame, rows moved by scrolling, runs of
// changed cells drawn with the styles and hyperlinks they need.
#include "term/frame_writer.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "term/hyperlink.h"
#include "term/screen_control.h"
#include "term/style.h"

namespace quorvan::term {

namespace {

// Unchanged cells between two changed runs that are drawn again rather than skipped with a
// cursor move (which costs about as many bytes).
constexpr std::size_t kBridge = 4;

// Draws cells, switching style and hyperlink only where they change. Starts and ends in the
// default style with no hyperlink open.
class Painter {
 public:
  explicit Painter(std::string& out) : out_(out) {}

  void cell(const Cell& c) {
    if (c.width == 0) return;
    if (c.link != link_) {
      if (!link_.empty()) out_.append(kLinkClose);
      if (!c.link.empty()) out_.append(linkOpen(c.link));
      link_ = c.link;
    }
    if (c.style != style_) {
      out_.append(kReset).append(c.style);
      style_ = c.style;
    }
    out_.append(c.glyph);
  }
  // Back to the default style with no hyperlink (before an erase, a scroll, and at the end).
  void plain() {
    if (!link_.empty()) out_.append(kLinkClose);
    if (!style_.empty()) out_.append(kReset);
    link_.clear();
    style_.clear();
  }

 private:
  std::string& out_;
  std::string style_;
  std::string link_;
};

bool sameBody(const CellRow& a, const CellRow& b) {
  // Rows compared without their last column, where the scrollbar of a scrolled view moves.
  if (a.size() != b.size() || a.empty()) return false;
  return std::equal(a.begin(), a.end() - 1, b.begin());
}

bool allBlank(const CellRow& r) {
  return std::ranges::all_of(r, [](const Cell& c) { return c.blank(); });
}

// A scroll that turns the shown rows into the new ones: the rows top..bottom (0-based) move up
// by k (k > 0) or down by -k.
struct Shift {
  int k = 0;
  int top = 0;
  int bottom = 0;
  int gain = 0;
};

// A hash of a row without its last column (0 for a row not known).
std::size_t bodyHash(const CellRow& r) {
  if (r.empty()) return 0;
  std::size_t h = r.size();
  const std::hash<std::string> hs;
  for (std::size_t c = 0; c + 1 < r.size(); ++c) {
    h = h * 1000003u ^ hs(r[c].glyph);
    h = h * 1000003u ^ hs(r[c].style) ^ (hs(r[c].link) << 1);
  }
  return h | 1u;
}

Shift bestShift(const std::vector<CellRow>& shown, const std::vector<CellRow>& next) {
  const int h = static_cast<int>(next.size());
  std::vector<std::size_t> was(static_cast<std::size_t>(h));
  std::vector<std::size_t> now(static_cast<std::size_t>(h));
  for (int i = 0; i < h; ++i) {
    was[static_cast<std::size_t>(i)] = bodyHash(shown[static_cast<std::size_t>(i)]);
    now[static_cast<std::size_t>(i)] = bodyHash(next[static_cast<std::size_t>(i)]);
  }
  std::vector<bool> blank(static_cast<std::size_t>(h));
  for (int i = 0; i < h; ++i) blank[static_cast<std::size_t>(i)] = allBlank(next[static_cast<std::size_t>(i)]);
  Shift best;
  for (int k = -(h - 1); k <= h - 1; ++k) {
    if (k == 0) continue;
    // Runs of rows i whose body is the shown row i + k; a row that is already right, or blank,
    // gains nothing by the move.
    int runStart = -1;
    int gain = 0;
    auto close = [&](int end) {  // run is runStart..end-1
      const int len = end - runStart;
      const int ak = k > 0 ? k : -k;
      if (runStart >= 0 && len > 0 && gain > ak + 1 && gain > best.gain) {
        best = k > 0 ? Shift{k, runStart, end - 1 + k, gain} : Shift{k, runStart + k, end - 1, gain};
      }
      runStart = -1;
      gain = 0;
    };
    for (int i = 0; i < h; ++i) {
      const int from = i + k;
      const bool moved = from >= 0 && from < h && now[static_cast<std::size_t>(i)] == was[static_cast<std::size_t>(from)] &&
                         sameBody(next[static_cast<std::size_t>(i)], shown[static_cast<std::size_t>(from)]);
      if (!moved) {
        close(i);
        continue;
      }
      if (runStart < 0) runStart = i;
      const CellRow& here = shown[static_cast<std::size_t>(i)];
      if (!blank[static_cast<std::size_t>(i)] && (now[static_cast<std::size_t>(i)] != was[static_cast<std::size_t>(i)] ||
                                                   !sameBody(next[static_cast<std::size_t>(i)], here))) {
        ++gain;
      }
    }
    close(h);
  }
  return best;
}

// Moves the rows of s on the terminal and in the model of what it shows.
void applyShift(const Shift& s, std::vector<CellRow>& shown, int width, std::string& out) {
  out.append(scrollRegion(s.top + 1, s.bottom + 1)).append(cursorTo(s.top + 1, 1));
  const auto first = shown.begin() + s.top;
  const auto last = shown.begin() + s.bottom + 1;
  const CellRow blankRow(static_cast<std::size_t>(width));
  if (s.k > 0) {
    out.append(deleteLines(s.k));
    std::rotate(first, first + s.k, last);
    std::fill(last - s.k, last, blankRow);
  } else {
    out.append(insertLines(-s.k));
    std::rotate(first, last + s.k, last);
    std::fill(first, first - s.k, blankRow);
  }
  out.append(kResetScrollRegion);
}

// Draws the cells of next from column from to column to (exclusive) on row (1-based); where the
// rest of the row is blank, the erase to its end draws it.
void drawRun(const CellRow& next, int row, std::size_t from, std::size_t to, Painter& paint, std::string& out) {
  out.append(cursorTo(row, static_cast<int>(from) + 1));
  std::size_t end = to;
  if (to == next.size()) {
    while (end > from && next[end - 1].blank()) --end;
  }
  for (std::size_t c = from; c < end; ++c) paint.cell(next[c]);
  if (end < to) {
    paint.plain();
    out.append(kEraseToLineEnd);
  }
}

void drawRow(const CellRow& shown, const CellRow& next, int row, Painter& paint, std::string& out) {
  const std::size_t w = next.size();
  if (shown.size() != w) {
    drawRun(next, row, 0, w, paint, out);
    return;
  }
  std::size_t c = 0;
  while (c < w) {
    if (shown[c] == next[c]) {
      ++c;
      continue;
    }
    std::size_t from = c;
    std::size_t to = c + 1;
    // Grow the run over every later change that lies within a short bridge of it.
    for (std::size_t d = to; d < w && d < to + kBridge + 1; ++d) {
      if (!(shown[d] == next[d])) to = d + 1;
    }
    for (bool grown = true; grown;) {
      grown = false;
      // A wide character is drawn whole, and so is one of the shown frame that the run cuts
      // (writing over half of it blanks the other half).
      if (from > 0 && (next[from].width == 0 || shown[from].width == 0)) {
        --from;
        grown = true;
      }
      if (to < w && (next[to - 1].width == 2 || shown[to - 1].width == 2)) {
        ++to;
        grown = true;
      }
      for (std::size_t d = to; d < w && d < to + kBridge + 1; ++d) {
        if (!(shown[d] == next[d])) {
          to = d + 1;
          grown = true;
        }
      }
    }
    drawRun(next, row, from, to, paint, out);
    c = to;
  }
}

}  // namespace

std::string FrameWriter::wholeText(const std::vector<std::string>& rows) {
  std::string out;
  std::size_t size = kCursorHome.size() + kClearScreen.size();
  for (const std::string& r : rows) size += r.size() + 8;
  out.reserve(size);
  out.append(kCursorHome).append(kClearScreen);
  for (std::size_t i = 0; i < rows.size(); ++i) out.append(cursorTo(static_cast<int>(i) + 1, 1)).append(rows[i]);
  return out;
}

std::string FrameWriter::whole(const std::vector<std::string>& rows, int width) {
  width_ = width;
  wroteWhole_ = true;
  shown_.clear();
  shown_.reserve(rows.size());
  for (const std::string& r : rows) shown_.push_back(rowCells(r, width));
  return wholeText(rows);
}

std::string FrameWriter::update(const std::vector<std::string>& rows, int width) {
  if (shown_.empty() || width != width_ || rows.size() != shown_.size()) return whole(rows, width);
  wroteWhole_ = false;
  std::vector<CellRow> next;
  next.reserve(rows.size());
  for (const std::string& r : rows) next.push_back(rowCells(r, width));

  std::string out;
  Painter paint(out);
  const Shift shift = bestShift(shown_, next);
  if (shift.k != 0) applyShift(shift, shown_, width, out);
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (shown_[i] == next[i]) continue;
    drawRow(shown_[i], next[i], static_cast<int>(i) + 1, paint, out);
  }
  paint.plain();
  shown_ = std::move(next);
  return out;
}

void FrameWriter::forget() { shown_.clear(); }

void FrameWriter::forgetRows(int first, int last) {
  for (int r = std::max(first, 1); r <= last && r <= static_cast<int>(shown_.size()); ++r) {
    shown_[static_cast<std::size_t>(r - 1)].clear();
  }
}

}  // namespace quorvan::term
