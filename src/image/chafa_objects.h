#pragma once
// libchafa's reference-counted objects, owned; and the canvas made for one picture.
#include <chafa.h>

#include <memory>

#include "image/picture_box.h"
#include "image/pixels.h"

namespace quorvan::image::detail {

struct ChafaUnref {
  void operator()(ChafaSymbolMap* p) const { chafa_symbol_map_unref(p); }
  void operator()(ChafaCanvasConfig* p) const { chafa_canvas_config_unref(p); }
  void operator()(ChafaCanvas* p) const { chafa_canvas_unref(p); }
  void operator()(ChafaTermInfo* p) const { chafa_term_info_unref(p); }
  void operator()(GString* p) const { g_string_free(p, TRUE); }
};
template <class T>
using ChafaPtr = std::unique_ptr<T, ChafaUnref>;

// A canvas of box.cols x box.rows cells with the pixels drawn on it. For symbols: block
// elements and the space, in the canvas mode given. For sixels: cells of the given pixels.
ChafaPtr<ChafaCanvas> symbolCanvas(const Pixels& pixels, PictureBox box, ChafaCanvasMode mode);
ChafaPtr<ChafaCanvas> sixelCanvas(const Pixels& pixels, PictureBox box, CellPixels cell);

}  // namespace quorvan::image::detail
