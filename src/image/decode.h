#pragma once
// Decoding a picture from the network into pixels, safely: the header first (readHeader: size,
// kind, sides and pixels within the limits), then the decoder of its kind, which decodes at
// reduced scale where it can (libjpeg's DCT scaling, libwebp's scaled decoding) and shrinks
// rows as they come otherwise (PNG, GIF), so that it holds about what the box needs; GIF and
// WebP give their first frame. Decoders look at the processor-time clock between rows and
// stop past DecodeLimits::cpuTime. Damaged data is an error value: libjpeg's and libpng's
// error exits return to the decoder, which frees everything they held.
//
// Pure apart from the clock: safe on any thread, one decode per call.
#include <string_view>

#include "image/decode_limits.h"
#include "image/picture_error.h"
#include "image/picture_header.h"
#include "image/pixels.h"

namespace quorvan::image {

// Results are never larger than this many pixels; a larger box is shrunk to it.
inline constexpr std::int64_t kMaxOutputPixels = 2'000'000;

struct Decoded {
  Pixels pixels;           // fitWithin(header size, box): the picture at the box's scale
  PictureHeader header;    // what readHeader found
  Dimensions decodedAt;    // what the decoder itself produced before the last shrink
};

// The picture shrunk to fit box (never enlarged), or why not.
PictureResult<Decoded> decodePicture(std::string_view bytes, Dimensions box, const DecodeOptions& options = {});

}  // namespace quorvan::image
