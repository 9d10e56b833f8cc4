#pragma once
// A picture as sixels: the sixel data that goes inside the terminal's DCS string (raster
// attributes, colour registers, bands), made by libchafa; the front end frames it
// (term::sixelImage) and writes it with the cursor at the box's top left cell.
#include <string>

#include "image/picture_box.h"
#include "image/pixels.h"

namespace quorvan::image {

struct SixelPicture {
  PictureBox box;
  std::string data;  // printable ASCII only: no ESC, no string terminator

  std::size_t bytes() const { return sizeof(SixelPicture) + data.size(); }
};

// The pixels drawn over box.cols x box.rows cells of cell pixels each (libchafa rounds the
// height down to whole bands of six). Runs libchafa's worker threads: call it on the
// background worker, never on the run loop's thread.
SixelPicture toSixels(const Pixels& pixels, PictureBox box, CellPixels cell);

}  // namespace quorvan::image
