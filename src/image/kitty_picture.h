#pragma once
// A picture for the kitty graphics protocol: its pixels as 24-bit RGB (when fully opaque) or
// 32-bit RGBA, deflated with zlib (the protocol's o=z), ready for term::kittyTransmit. The
// terminal receives only pixels we decoded ourselves, never the bytes that came from the
// network, and scales them into the box's cells itself.
#include <string>

#include "image/picture_box.h"
#include "image/picture_error.h"
#include "image/pixels.h"

namespace quorvan::image {

struct KittyPicture {
  PictureBox box;
  Dimensions size;        // of the pixels sent
  bool alpha = false;     // 32-bit RGBA; otherwise 24-bit RGB
  std::string deflated;   // the pixels, rows top to bottom, zlib-compressed

  std::size_t bytes() const { return sizeof(KittyPicture) + deflated.size(); }
};

// The pixels as they are (decodePicture made them the box's size). Pure; safe on any thread.
PictureResult<KittyPicture> toKitty(const Pixels& pixels, PictureBox box);

}  // namespace quorvan::image
