// The terminal model's replay of bytes.
#include "terminal_model.h"

#include <algorithm>
#include <charconv>

#include "core/utf8text.h"
#include "term/layout.h"

namespace quorvan::testing {

namespace {

// Splits at semicolons and marks an absent number with -1: "5;;7" gives 5, -1, 7. Empty params
// still give one entry, -1, and csi relies on that when it reads n[0] without checking the size.
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  std::size_t p = 0;
  while (true) {
    std::size_t semi = params.find(';', p);
    if (semi == std::string_view::npos) semi = params.size();
    int v = -1;  // absent
    const std::string_view n = params.substr(p, semi - p);
    if (!n.empty()) std::from_chars(n.data(), n.data() + n.size(), v);
    out.push_back(v);
    if (semi >= params.size()) break;
    p = semi + 1;
  }
  return out;
}

// Zero counts as absent here, so a row, column or count of 0 takes the default d just as a missing
// one does.
int orDefault(const std::vector<int>& n, std::size_t k, int d) {
  return k < n.size() && n[k] > 0 ? n[k] : d;
}

}  // namespace

TerminalModel::TerminalModel(int cols, int rows)
    : cols_(cols), rows_(rows), grid_(static_cast<std::size_t>(rows), std::vector<ModelCell>(static_cast<std::size_t>(cols))),
      bottom_(rows - 1) {}

std::string TerminalModel::text(int row) const {
  std::string out;
  for (const ModelCell& c : grid_[static_cast<std::size_t>(row)]) out += c.glyph;
  return out;
}

std::string TerminalModel::screenText() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += text(r) + "\n";
  return out;
}

bool TerminalModel::linked(std::string_view text, std::string_view target) const {
  for (const std::vector<ModelCell>& row : grid_) {
    // Tries each cell as a start and consumes text glyph by glyph, so a glyph of several bytes
    // must match whole. A match cannot run on into the next row, and an empty text is never found.
    for (std::size_t start = 0; start < row.size(); ++start) {
      std::size_t matched = 0;
      for (std::size_t c = start; c < row.size() && matched < text.size(); ++c) {
        if (row[c].glyph.empty()) continue;  // the right half of a wide character
        if (row[c].link != target || text.substr(matched, row[c].glyph.size()) != row[c].glyph) break;
        matched += row[c].glyph.size();
      }
      if (!text.empty() && matched == text.size()) return true;
    }
  }
  return false;
}

void TerminalModel::blankCell(int row, int col) {
  grid_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = ModelCell{};
}

void TerminalModel::eraseRange(int row, int from, int to) {
  // Erasing half of a wide character erases all of it.
  auto& r = grid_[static_cast<std::size_t>(row)];
  // The range is half open. With a wide character in columns 4 and 5, erasing from 5 to 8 starts
  // at 4 instead.
  if (from > 0 && from < cols_ && r[static_cast<std::size_t>(from)].width == 0) --from;
  // At the other edge, erasing from 0 to 5 takes the left half in column 4, so the right half in
  // column 5 is blanked here, outside the loop's range.
  if (to < cols_ && to > 0 && r[static_cast<std::size_t>(to)].width == 0) blankCell(row, to);
  for (int c = std::max(from, 0); c < to && c < cols_; ++c) blankCell(row, c);
}

void TerminalModel::put(std::string_view glyph, int width) {
  if (width == 0) {
    // A combining mark joins the character before the cursor.
    int c = wrapPending_ ? col_ : col_ - 1;
    // While a wrap is pending the cursor still stands on the last character written; otherwise
    // that character is one column to the left. If the cell found is a right half, the mark goes
    // to the left half, which holds the glyph. At column 0 with no wrap pending there is nothing
    // to join, and the mark is dropped.
    if (c >= 0 && grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c)].width == 0 && c > 0) --c;
    if (c >= 0) grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c)].glyph.append(glyph);
    return;
  }
  // Wraps for a delayed wrap or for a wide character that has only one column left: at column 79
  // of 80, 79 + 2 exceeds 80. On the region's bottom row the region scrolls; on the screen's last
  // row below the region, the cursor stays on that row.
  if (wrapPending_ || col_ + width > cols_) {
    wrapPending_ = false;
    col_ = 0;
    if (row_ == bottom_) {
      scrollRegionUp(top_, 1);
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }
  auto& r = grid_[static_cast<std::size_t>(row_)];
  // Whatever wide characters the new one covers part of are blanked whole.
  for (int c = col_; c < col_ + width; ++c) {
    if (r[static_cast<std::size_t>(c)].width == 0 && c > 0) blankCell(row_, c - 1);
    if (r[static_cast<std::size_t>(c)].width == 2 && c + 1 < cols_) blankCell(row_, c + 1);
  }
  ModelCell cell = pen_;
  cell.glyph = std::string(glyph);
  cell.width = width;
  r[static_cast<std::size_t>(col_)] = cell;
  // The right half keeps the attributes and link of the left one, with width 0 and no glyph as its
  // mark; the erase and overwrite code recognises it by that width.
  if (width == 2) {
    cell.glyph.clear();
    cell.width = 0;
    r[static_cast<std::size_t>(col_ + 1)] = cell;
  }
  col_ += width;
  // The cursor stays on the last column and the wrap waits for the next printed character. A row
  // filled exactly to its end therefore doesn't scroll the screen if a carriage return or cursor
  // move follows.
  if (col_ >= cols_) {
    col_ = cols_ - 1;
    wrapPending_ = true;
  }
}

// Erasing first shifts the lower rows up by one, so inserting at bottom_ puts the blank row on the
// region's last line and returns the rows below to their places. With top 1 and bottom_ 3, rows 2
// and 3 become 1 and 2, row 3 is blank, and row 4 is unchanged.
void TerminalModel::scrollRegionUp(int top, int n) {
  for (int k = 0; k < n; ++k) {
    grid_.erase(grid_.begin() + top);
    grid_.insert(grid_.begin() + bottom_, std::vector<ModelCell>(static_cast<std::size_t>(cols_)));
  }
}

// The mirror image: the region's last row must go before the blank one enters at top, or rows
// below the region would move.
void TerminalModel::scrollRegionDown(int top, int n) {
  for (int k = 0; k < n; ++k) {
    grid_.erase(grid_.begin() + bottom_);
    grid_.insert(grid_.begin() + top, std::vector<ModelCell>(static_cast<std::size_t>(cols_)));
  }
}

void TerminalModel::sgr(std::string_view params) {
  const std::vector<int> n = numbers(params);
  for (std::size_t k = 0; k < n.size(); ++k) {
    const int v = n[k] < 0 ? 0 : n[k];
    if (v == 0) {
      // A reset clears attributes only. The link is opened and closed by OSC 8, so it has to
      // survive.
      const std::string link = pen_.link;
      pen_ = ModelCell{};
      pen_.link = link;
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 2) {
      pen_.dim = true;
    } else if (v == 22) {
      pen_.bold = pen_.dim = false;
    } else if (v == 4) {
      pen_.underline = true;
    } else if (v == 24) {
      pen_.underline = false;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = v - 30;
    } else if (v >= 90 && v <= 97) {
      // Bright colours follow the eight basic ones: 94 gives 12, where 34 gives 4.
      pen_.fg = v - 90 + 8;
    } else if (v == 39) {
      pen_.fg = -1;
    } else if (v == 38 && k + 2 < n.size() && n[k + 1] == 5) {
      pen_.fg = n[k + 2];
      // Skips the arguments just used; otherwise the 4 of "38;5;4" would be read again as
      // underline.
      k += 2;
    }
  }
}

void TerminalModel::csi(std::string_view params, char final) {
  // Sequences with a private prefix, such as "?25l" for hiding the cursor, leave the model
  // unchanged.
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '<' || params[0] == '=')) return;
  const std::vector<int> n = numbers(params);
  const bool inRegion = row_ >= top_ && row_ <= bottom_;
  switch (final) {
    case 'H':
    case 'f':
      // Positions arrive counted from 1 and are stored from 0: "5;10" becomes row 4, column 9.
      // Clamping keeps later grid accesses in range.
      row_ = std::clamp(orDefault(n, 0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(orDefault(n, 1, 1) - 1, 0, cols_ - 1);
      wrapPending_ = false;
      break;
    case 'J':
      if (n[0] == 2) {
        ++clears_;
        for (int r = 0; r < rows_; ++r) eraseRange(r, 0, cols_);
      }
      break;
    case 'K':
      if (n[0] == 2) {
        eraseRange(row_, 0, cols_);
      } else if (n[0] <= 0) {
        eraseRange(row_, col_, cols_);
      }
      wrapPending_ = false;
      break;
    case 'm': sgr(params); break;
    case 'r':
      // "2;5" sets rows 1 to 4, counted from 0. A region of fewer than two rows falls back to the
      // whole screen, and setting either sends the cursor home.
      top_ = orDefault(n, 0, 1) - 1;
      bottom_ = std::min(orDefault(n, 1, rows_), rows_) - 1;
      if (top_ >= bottom_) {
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = col_ = 0;
      wrapPending_ = false;
      break;
    case 'L':
      // The cursor's row acts as the top of the region, so rows above it stay. The count is capped
      // at the rows left: from row 3 with bottom_ 5, at most 3.
      if (inRegion) scrollRegionDown(row_, std::min(orDefault(n, 0, 1), bottom_ - row_ + 1));
      col_ = 0;
      break;
    case 'M':
      if (inRegion) scrollRegionUp(row_, std::min(orDefault(n, 0, 1), bottom_ - row_ + 1));
      col_ = 0;
      break;
    case 'S': scrollRegionUp(top_, std::min(orDefault(n, 0, 1), bottom_ - top_ + 1)); break;
    case 'T': scrollRegionDown(top_, std::min(orDefault(n, 0, 1), bottom_ - top_ + 1)); break;
    default: break;
  }
}

void TerminalModel::feed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      const std::size_t j = term::skipANSI(s, i);
      const std::string_view seq = s.substr(i, j - i);
      i = j;
      if (seq.size() >= 3 && seq[1] == '[') {
        // Drops the two opening bytes and the final one: "\x1b[1;31m" passes "1;31" and 'm'.
        csi(seq.substr(2, seq.size() - 3), seq.back());
      } else if (seq.starts_with("\x1b]8;")) {
        std::string_view body = seq.substr(4);
        if (body.ends_with("\x1b\\")) body.remove_suffix(2);
        else if (body.ends_with('\x07')) body.remove_suffix(1);
        const std::size_t semi = body.find(';');
        // The target follows the first semicolon, after the link's own parameters. An empty target
        // ends the link for the text that comes next.
        pen_.link = semi == std::string_view::npos ? "" : std::string(body.substr(semi + 1));
      }
      continue;
    }
    const Rune r = decodeRune(s, i);
    const std::string_view glyph = s.substr(i, r.len);
    i += r.len;
    if (r.cp == '\r') {
      col_ = 0;
      wrapPending_ = false;
      continue;
    }
    // Other control characters, line feed included, neither print nor move the cursor.
    if (r.cp < 0x20 || r.cp == 0x7F) continue;
    put(glyph, term::runeWidth(r.cp));
  }
}

}  // namespace quorvan::testing
