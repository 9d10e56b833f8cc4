#pragma once
// The decoder of each kind, behind decodePicture (decode.h): bytes whose header has been read,
// the size of the result (fitWithin of the header's size and the box), the limits, and the
// budget to spend between rows.
#include <string_view>

#include "image/decode.h"
#include "image/decode_budget.h"

namespace quorvan::image::detail {

PictureResult<Decoded> decodeJpeg(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                  const DecodeLimits& limits, DecodeBudget& budget);
PictureResult<Decoded> decodePng(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                 const DecodeLimits& limits, DecodeBudget& budget);
PictureResult<Decoded> decodeGif(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                 const DecodeLimits& limits, DecodeBudget& budget);
PictureResult<Decoded> decodeWebp(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                  const DecodeLimits& limits, DecodeBudget& budget);

}  // namespace quorvan::image::detail
