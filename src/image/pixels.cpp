// Decoded pixels and how a size fits into a box.
#include "image/pixels.h"

#include <algorithm>
#include <cmath>

namespace quorvan::image {

// Scans alpha bytes for transparency, and shrinks sizes to fit a box while keeping their shape.
bool Pixels::opaque() const {
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

Dimensions fitWithin(Dimensions source, Dimensions box) {
  const int bw = std::max(box.width, 1);
  const int bh = std::max(box.height, 1);
  if (source.width <= 0 || source.height <= 0) return {1, 1};
  if (source.width <= bw && source.height <= bh) return source;
  // The tighter side decides: 400x300 in 100x100 scales by 0.25, giving 100x75.
  const double scale = std::min(static_cast<double>(bw) / source.width, static_cast<double>(bh) / source.height);
  const int w = static_cast<int>(std::lround(source.width * scale));
  const int h = static_cast<int>(std::lround(source.height * scale));
  // Rounding can reach 0: 1000x1 in 100x100 gives height 0, raised to 1.
  return {std::clamp(w, 1, bw), std::clamp(h, 1, bh)};
}

}  // namespace quorvan::image
