// Rows of a cell picture: a colour sequence where the colours change, the symbols, a reset.
#include "app/picture_rows.h"

#include "app/editor.h"
#include "term/cell_colours.h"
#include "term/style.h"

namespace quorvan::app {

namespace {

term::CellColour colourOf(std::int32_t c, image::CellColours colours) {
  // A negative colour means the terminal's own. It has to be caught before the cast below, which
  // would turn -1 into 4294967295.
  if (c < 0) return {};
  return {colours == image::CellColours::direct ? term::CellColour::Kind::direct : term::CellColour::Kind::indexed,
          static_cast<std::uint32_t>(c)};
}

}  // namespace

std::vector<std::string> pictureRows(const image::CellPicture& picture) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(picture.box.rows));
  std::u32string run;
  for (int y = 0; y < picture.box.rows; ++y) {
    std::string line;
    line.reserve(static_cast<std::size_t>(picture.box.cols) * 8);
    const image::Cell* previous = nullptr;
    for (int x = 0; x < picture.box.cols; ++x) {
      const image::Cell& c = picture.at(x, y);
      // previous is null at the start of each row, so every row states its colours afresh after
      // the reset that ended the row above. The symbols gathered so far belong to the old colours
      // and go out before the new sequence: colours A A B give A, two symbols, B, one symbol,
      // reset.
      if (!previous || previous->fg != c.fg || previous->bg != c.bg) {
        line += toUTF8(run);
        run.clear();
        term::appendCellColours(line, colourOf(c.fg, picture.colours), colourOf(c.bg, picture.colours));
      }
      run.push_back(c.symbol);
      previous = &c;
    }
    line += toUTF8(run);
    run.clear();
    line.append(term::kReset);
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace quorvan::app
