// Pixels for the kitty protocol, deflated with zlib.
#include "image/kitty_picture.h"

#include <zlib.h>

namespace quorvan::image {

// Packs the pixels as RGBA, or as RGB when they are opaque, then deflates them into the result
// along with the box and size.
PictureResult<KittyPicture> toKitty(const Pixels& pixels, PictureBox box) {
  KittyPicture out{box, pixels.size, !pixels.opaque(), {}};
  std::string raw;
  if (out.alpha) {
    raw.assign(reinterpret_cast<const char*>(pixels.rgba.data()), pixels.rgba.size());
  } else {
    // Dropping alpha saves a quarter: 400 bytes of RGBA become 300.
    raw.resize(pixels.rgba.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < pixels.rgba.size(); i += 4, o += 3) {
      raw[o] = static_cast<char>(pixels.rgba[i]);
      raw[o + 1] = static_cast<char>(pixels.rgba[i + 1]);
      raw[o + 2] = static_cast<char>(pixels.rgba[i + 2]);
    }
  }
  // The worst-case size, so compress2 cannot run out of output room.
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  out.deflated.resize(length);
  // zlib's default level.
  if (compress2(reinterpret_cast<Bytef*>(out.deflated.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    return pictureFailure(PictureFault::tooLarge, "zlib: no memory");
  // compress2 has set length to the bytes written; the unused tail is cut off.
  out.deflated.resize(length);
  return out;
}

}  // namespace quorvan::image
