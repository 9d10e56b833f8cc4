#pragma once
// Where a picture goes on screen: a box of whole character cells, at most the content width
// and the configured number of rows, the picture's shape kept; and how many pixels the
// picture needs to fill it in each way of drawing.
#include <optional>

#include "image/draw_mode.h"
#include "image/pixels.h"

namespace quorvan::image {

// One character cell in pixels, as the terminal answered (CSI 16 t).
struct CellPixels {
  int width = 0;
  int height = 0;
  bool operator==(const CellPixels&) const = default;
};

// The cell assumed when the terminal has not said: its shape is 1:2, the common one.
inline constexpr CellPixels kAssumedCell{8, 16};

struct PictureBox {
  int cols = 1;
  int rows = 1;
  bool operator==(const PictureBox&) const = default;
};

// The box for a picture of size pixels: the largest of its shape within maxCols x maxRows
// cells, but no larger than the picture itself at one pixel a screen pixel (a small sticker
// stays small); at least 1x1. The cell is the terminal's, else kAssumedCell.
PictureBox pictureBox(Dimensions size, int maxCols, int maxRows, std::optional<CellPixels> cell);

// The pixels a box is drawn from: the terminal's pixels for sixels and kitty; for character
// cells, 8 pixels across a cell (what libchafa looks at) and as many down as the cell's shape
// gives.
Dimensions boxPixels(PictureBox box, DrawMode mode, std::optional<CellPixels> cell);

}  // namespace quorvan::image
