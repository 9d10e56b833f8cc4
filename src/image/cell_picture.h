#pragma once
// A picture as character cells: for each cell a symbol (a block element or a space, one cell
// wide) and its foreground and background colours. The front end turns the cells into lines
// with the terminal's colour sequences; this layer writes no sequence.
#include <cstdint>
#include <vector>

#include "image/picture_box.h"
#include "image/picture_error.h"
#include "image/pixels.h"

namespace quorvan::image {

enum class CellColours { indexed256, direct };

struct Cell {
  char32_t symbol = U' ';
  // -1: the terminal's own colour (a transparent part); otherwise an index of the 256-colour
  // set (16-255: the cube and the grey ramp, never the themable first 16) for indexed256, or
  // 0xRRGGBB for direct.
  std::int32_t fg = -1;
  std::int32_t bg = -1;
  bool operator==(const Cell&) const = default;
};

struct CellPicture {
  PictureBox box;
  CellColours colours = CellColours::direct;
  std::vector<Cell> cells;  // box.rows rows of box.cols cells

  const Cell& at(int col, int row) const { return cells[static_cast<std::size_t>(row) * box.cols + col]; }
  std::size_t bytes() const { return sizeof(CellPicture) + cells.size() * sizeof(Cell); }
};

// The pixels drawn as box.cols x box.rows cells, stretched to fill it (the box already has the
// picture's shape). Runs libchafa, which starts worker threads of its own: call it on the
// background worker, never on the run loop's thread.
CellPicture toCells(const Pixels& pixels, PictureBox box, CellColours colours);

}  // namespace quorvan::image
