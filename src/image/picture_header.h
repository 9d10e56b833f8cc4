#pragma once
// What a picture's first bytes say it is: its kind, told from its signature (never from the
// server's content type), and its width and height, read from its header before any pixel is
// decoded. A picture above the limits is refused here.
#include <optional>
#include <string_view>

#include "image/decode_limits.h"
#include "image/picture_error.h"
#include "image/pixels.h"

namespace quorvan::image {

enum class PictureKind { jpeg, png, gif, webp };

// The kind whose signature the bytes begin with; none for anything else (an empty answer, a
// page of HTML whatever its content type).
std::optional<PictureKind> pictureKind(std::string_view bytes);

struct PictureHeader {
  PictureKind kind = PictureKind::png;
  Dimensions size;  // for an animated picture, its canvas
  bool operator==(const PictureHeader&) const = default;
};

// The kind and size, or why the picture is refused: more than maxEncodedBytes, a side above
// maxSide or more than maxPixels (tooLarge); no known signature (unsupported); a header cut off,
// malformed or of zero size (broken).
PictureResult<PictureHeader> readHeader(std::string_view bytes, const DecodeLimits& limits = {});

}  // namespace quorvan::image
