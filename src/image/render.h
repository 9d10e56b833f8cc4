#pragma once
// A picture from the bytes that came to what the front end draws, in one call for the
// background worker: the header and its limits, the box (pictureBox), the decode at the box's
// scale (decodePicture), then the conversion for the way of drawing (toCells, toSixels,
// toKitty). Conversion to cells and sixels runs libchafa's worker threads: call this on the
// background worker, never on the run loop's thread.
#include <optional>
#include <string_view>
#include <variant>

#include "image/cell_picture.h"
#include "image/decode.h"
#include "image/draw_mode.h"
#include "image/kitty_picture.h"
#include "image/picture_box.h"
#include "image/sixel_picture.h"

namespace quorvan::image {

struct RenderRequest {
  DrawMode mode = DrawMode::cellsDirect;  // not off
  int maxCols = 1;                        // the content width
  int maxRows = 12;                       // the configured image_rows
  std::optional<CellPixels> cell;         // the terminal's answer, when it came
};

struct Rendered {
  DrawMode mode = DrawMode::cellsDirect;
  PictureBox box;
  std::variant<CellPicture, SixelPicture, KittyPicture> content;

  // What it holds, for the cache's budget.
  std::size_t bytes() const;
};

PictureResult<Rendered> renderPicture(std::string_view bytes, const RenderRequest& request, const DecodeOptions& options = {});

}  // namespace quorvan::image
