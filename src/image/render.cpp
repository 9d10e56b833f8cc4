// From bytes to a drawn picture: header, box, decode, conversion.
#include "image/render.h"

namespace quorvan::image {

// Takes encoded bytes through header, box, decode and conversion, returning the first error met.
// The header comes first because its limits refuse a picture before decoding and its size
// determines the box; the box in turn sets the pixel size asked of the decoder.
std::size_t Rendered::bytes() const {
  // The visitor is generic, so each type in the variant must offer bytes().
  return std::visit([](const auto& c) { return c.bytes(); }, content);
}

PictureResult<Rendered> renderPicture(std::string_view bytes, const RenderRequest& request, const DecodeOptions& options) {
  if (request.mode == DrawMode::off) return pictureFailure(PictureFault::unsupported, "pictures are off");
  PictureResult<PictureHeader> header = readHeader(bytes, options.limits);
  if (!header) return std::unexpected(header.error());
  const PictureBox box = pictureBox(header->size, request.maxCols, request.maxRows, request.cell);
  PictureResult<Decoded> decoded = decodePicture(bytes, boxPixels(box, request.mode, request.cell), options);
  if (!decoded) return std::unexpected(decoded.error());
  const Pixels& pixels = decoded->pixels;
  switch (request.mode) {
    case DrawMode::cells256: return Rendered{request.mode, box, toCells(pixels, box, CellColours::indexed256)};
    case DrawMode::cellsDirect: return Rendered{request.mode, box, toCells(pixels, box, CellColours::direct)};
    // Sixels need a definite cell size, so the assumed one stands in when the terminal gave none.
    case DrawMode::sixel: return Rendered{request.mode, box, toSixels(pixels, box, request.cell.value_or(kAssumedCell))};
    case DrawMode::kitty: {
      PictureResult<KittyPicture> kitty = toKitty(pixels, box);
      if (!kitty) return std::unexpected(kitty.error());
      return Rendered{request.mode, box, std::move(*kitty)};
    }
    case DrawMode::off: break;
  }
  return pictureFailure(PictureFault::unsupported, "pictures are off");
}

}  // namespace quorvan::image
