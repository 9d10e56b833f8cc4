// Reading a drawn row into the cells a terminal would show.
#include "term/screen_cells.h"

#include "core/utf8text.h"
#include "term/hyperlink.h"
#include "term/layout.h"
#include "term/sequence.h"

namespace quorvan::term {

namespace {

// The target of an OSC 8 sequence (ESC "]8;" params ";" target, then BEL or ST).
std::string linkTarget(std::string_view seq) {
  std::string_view body = seq.substr(kOSC.size() + 2);  // after "8;"
  if (body.ends_with(kST.view())) {
    body.remove_suffix(kST.size());
  } else if (body.ends_with('\x07')) {
    body.remove_suffix(1);
  }
  const std::size_t semi = body.find(';');
  return semi == std::string_view::npos ? std::string() : std::string(body.substr(semi + 1));
}

// The style after an SGR sequence: a reset (no parameters, or 0 first) starts afresh.
void applyStyle(std::string& style, std::string_view seq) {
  const std::string_view params = seq.substr(kCSI.size(), seq.size() - kCSI.size() - 1);
  if (params.empty() || params == "0") {
    style.clear();
  } else if (params.starts_with("0;")) {
    style = std::string(kCSI).append(params.substr(2)).append("m");
  } else {
    style.append(seq);
  }
}

}  // namespace

CellRow rowCells(std::string_view row, int width) {
  CellRow cells(static_cast<std::size_t>(width > 0 ? width : 0));
  std::string style;
  std::string link;
  std::size_t col = 0;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b') {
      const std::size_t j = skipANSI(row, i);
      const std::string_view seq = row.substr(i, j - i);
      i = j;
      if (seq.size() < 3) continue;
      if (seq[1] == '[') {
        if (seq.back() == 'm') {
          applyStyle(style, seq);
        } else if (seq == "\x1b[K" || seq == "\x1b[0K") {
          for (std::size_t c = col; c < cells.size(); ++c) cells[c] = Cell{" ", 1, style, ""};
        }
      } else if (seq.starts_with(kLinkOpenStart.view().substr(0, 4))) {  // ESC "]8;"
        link = linkTarget(seq);
      }
      continue;
    }
    const Rune r = decodeRune(row, i);
    const std::string_view bytes = row.substr(i, r.len);
    i += r.len;
    if (r.cp < 0x20 || r.cp == 0x7F) continue;
    const int w = runeWidth(r.cp);
    if (w <= 0) {
      // A mark that combines with the character before it.
      std::size_t lead = col;
      while (lead > 0 && cells[lead - 1].width == 0) --lead;
      if (lead > 0) cells[lead - 1].glyph.append(bytes);
      continue;
    }
    if (col + static_cast<std::size_t>(w) > cells.size()) break;
    cells[col] = Cell{std::string(bytes), static_cast<std::uint8_t>(w), style, link};
    if (w == 2) cells[col + 1] = Cell{"", 0, style, link};
    col += static_cast<std::size_t>(w);
  }
  return cells;
}

}  // namespace quorvan::term
