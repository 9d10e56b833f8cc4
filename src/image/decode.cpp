// The header, then the decoder of the picture's kind.
#include "image/decode.h"

#include <algorithm>
#include <cmath>

#include "image/decoders.h"

namespace quorvan::image {

namespace {

// The picture's size in the box, shrunk (shape kept) to at most kMaxOutputPixels. The bound
// applies to the fitted picture, not to the box: a large box with a picture that fits well
// inside the bound keeps the picture whole.
Dimensions boundedTarget(Dimensions size, Dimensions box) {
  box.width = std::max(box.width, 1);
  box.height = std::max(box.height, 1);
  box = fitWithin(size, box);
  if (box.area() <= kMaxOutputPixels) return box;
  const double scale = std::sqrt(static_cast<double>(kMaxOutputPixels) / static_cast<double>(box.area()));
  return {std::max(1, static_cast<int>(box.width * scale)), std::max(1, static_cast<int>(box.height * scale))};
}

}  // namespace

PictureResult<Decoded> decodePicture(std::string_view bytes, Dimensions box, const DecodeOptions& options) {
  PictureResult<PictureHeader> header = readHeader(bytes, options.limits);
  if (!header) return std::unexpected(header.error());
  const Dimensions target = boundedTarget(header->size, box);
  DecodeBudget budget(options);
  switch (header->kind) {
    case PictureKind::jpeg: return detail::decodeJpeg(bytes, *header, target, options.limits, budget);
    case PictureKind::png: return detail::decodePng(bytes, *header, target, options.limits, budget);
    case PictureKind::gif: return detail::decodeGif(bytes, *header, target, options.limits, budget);
    case PictureKind::webp: return detail::decodeWebp(bytes, *header, target, options.limits, budget);
  }
  return pictureFailure(PictureFault::unsupported);
}

}  // namespace quorvan::image
