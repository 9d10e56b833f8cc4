// Character cells through libchafa's symbol canvas.
#include "image/cell_picture.h"

#include "image/chafa_objects.h"

namespace quorvan::image {

namespace {

constexpr std::int32_t kColourBits = 0xFFFFFF;

}  // namespace

CellPicture toCells(const Pixels& pixels, PictureBox box, CellColours colours) {
  CellPicture out{box, colours, {}};
  out.cells.resize(static_cast<std::size_t>(box.cols) * box.rows);
  // A picture without pixels gives a full grid of blank cells in the terminal's own colours,
  // without calling libchafa.
  if (pixels.size.area() == 0) return out;
  // The 240 colours past the first 16, whose look each terminal's theme changes.
  const auto canvas = detail::symbolCanvas(
      pixels, box, colours == CellColours::direct ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_240);
  for (int row = 0; row < box.rows; ++row) {
    for (int col = 0; col < box.cols; ++col) {
      // Row by row, the same order that CellPicture::at reads.
      Cell& c = out.cells[static_cast<std::size_t>(row) * box.cols + col];
      const gunichar symbol = chafa_canvas_get_char_at(canvas.get(), col, row);
      // Control characters, zero included, become a space, so none reaches the terminal as a
      // symbol.
      c.symbol = symbol < 0x20 ? U' ' : static_cast<char32_t>(symbol);
      gint fg = -1, bg = -1;
      chafa_canvas_get_raw_colors_at(canvas.get(), col, row, &fg, &bg);
      // A negative colour means transparent and must be tested before masking, which would turn -1
      // into white.
      c.fg = fg < 0 ? -1 : fg & kColourBits;
      c.bg = bg < 0 ? -1 : bg & kColourBits;
    }
  }
  return out;
}

}  // namespace quorvan::image
