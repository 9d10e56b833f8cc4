// Canvases for libchafa: the configuration, the symbols, and the pixels drawn on it (which is
// where libchafa's own worker threads do their work).
#include "image/chafa_objects.h"

namespace quorvan::image::detail {

namespace {

ChafaPtr<ChafaCanvas> drawn(ChafaCanvasConfig* config, const Pixels& pixels) {
  ChafaPtr<ChafaCanvas> canvas(chafa_canvas_new(config));
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.rgba.data(), pixels.size.width,
                               pixels.size.height, pixels.size.width * 4);
  return canvas;
}

}  // namespace

ChafaPtr<ChafaCanvas> symbolCanvas(const Pixels& pixels, PictureBox box, ChafaCanvasMode mode) {
  // Block elements (halves, quadrants, eighths) and the space: one cell each wherever the
  // layout measures them, and what makes a photograph look like one.
  ChafaPtr<ChafaSymbolMap> symbols(chafa_symbol_map_new());
  chafa_symbol_map_add_by_tags(symbols.get(), static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_symbol_map_remove_by_tags(symbols.get(), CHAFA_SYMBOL_TAG_WIDE);
  ChafaPtr<ChafaCanvasConfig> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), box.cols, box.rows);
  chafa_canvas_config_set_canvas_mode(config.get(), mode);
  chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
  return drawn(config.get(), pixels);
}

ChafaPtr<ChafaCanvas> sixelCanvas(const Pixels& pixels, PictureBox box, CellPixels cell) {
  ChafaPtr<ChafaCanvasConfig> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), box.cols, box.rows);
  chafa_canvas_config_set_cell_geometry(config.get(), cell.width, cell.height);
  chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config.get(), CHAFA_PIXEL_MODE_SIXELS);
  return drawn(config.get(), pixels);
}

}  // namespace quorvan::image::detail
