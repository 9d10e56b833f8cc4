#pragma once
// Decoded pixels: 8-bit RGBA, rows top to bottom, alpha not premultiplied.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan::image {

struct Dimensions {
  int width = 0;
  int height = 0;
  std::int64_t area() const { return static_cast<std::int64_t>(width) * height; }
  bool operator==(const Dimensions&) const = default;
};

struct Pixels {
  Dimensions size;
  std::vector<std::uint8_t> rgba;  // size.width * size.height * 4 bytes

  const std::uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * size.width + x) * 4; }
  // Every pixel fully opaque.
  bool opaque() const;
};

// The largest size of the same shape as source that fits within box, never larger than source
// (pictures are not enlarged); at least 1x1.
Dimensions fitWithin(Dimensions source, Dimensions box);

}  // namespace quorvan::image
