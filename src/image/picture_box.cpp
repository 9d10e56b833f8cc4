// Picture boxes in cells and the pixels they need.
#include "image/picture_box.h"

#include <algorithm>
#include <cmath>

namespace quorvan::image {

namespace {

// Converts between pixels and terminal cells: pictureBox fits a picture into a limit in cells, and
// boxPixels gives the pixel size to decode for that box. Both replace a missing or non-positive
// cell size with the same assumed one.
CellPixels cellOr(std::optional<CellPixels> cell) {
  if (cell && cell->width > 0 && cell->height > 0) return *cell;
  return kAssumedCell;
}

}  // namespace

PictureBox pictureBox(Dimensions size, int maxCols, int maxRows, std::optional<CellPixels> cell) {
  maxCols = std::max(maxCols, 1);
  maxRows = std::max(maxRows, 1);
  if (size.width <= 0 || size.height <= 0) return {1, 1};
  const CellPixels c = cellOr(cell);
  const double cols = static_cast<double>(size.width) / c.width;  // at its own size
  const double rows = static_cast<double>(size.height) / c.height;
  // Never enlarges: 800x600 with 8x16 cells is 100 by 37.5 cells; a 40x20 limit gives scale 0.4,
  // so 40x15.
  const double scale = std::min({1.0, maxCols / cols, maxRows / rows});
  // A very thin picture could round to 0 cells, hence the lower bound.
  return {std::clamp(static_cast<int>(std::lround(cols * scale)), 1, maxCols),
          std::clamp(static_cast<int>(std::lround(rows * scale)), 1, maxRows)};
}

Dimensions boxPixels(PictureBox box, DrawMode mode, std::optional<CellPixels> cell) {
  const CellPixels c = cellOr(cell);
  switch (mode) {
    case DrawMode::kitty:
    case DrawMode::sixel: return {box.cols * c.width, box.rows * c.height};
    case DrawMode::off:
    case DrawMode::cells256:
    case DrawMode::cellsDirect: break;
  }
  // Keeps the cell's proportions at 8 pixels across: a 10x20 cell gets 16 down.
  const int down = std::max(1, static_cast<int>(std::lround(8.0 * c.height / c.width)));
  return {box.cols * 8, box.rows * down};
}

}  // namespace quorvan::image
