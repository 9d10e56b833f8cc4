#pragma once
// Shrinks a picture while its rows are decoded, so that no more than the result is held: each
// source pixel is added into the target pixel it falls in (a box filter, alpha-weighted so that
// transparent pixels lend no colour), in whatever order the rows come (interlaced passes).
// Where the source is more than 16 times the target in a direction, only every k-th source
// column or row is taken, so that at most about 16x16 pixels meet in one target pixel.
#include <cstdint>
#include <vector>

#include "image/pixels.h"

namespace quorvan::image {

class Downscaler {
 public:
  // target is at most source in each direction and at least 1x1.
  Downscaler(Dimensions source, Dimensions target);

  // Whether row y is taken at all; a decoder still decodes the others.
  bool wantsRow(int y) const { return y >= 0 && y < source_.height && y % rowStep_ == 0; }
  // count RGBA pixels of source row y, at columns x0, x0 + dx, x0 + 2dx, ... (columns past the
  // source's width are ignored).
  void addRow(int y, const std::uint8_t* rgba, int count, int x0 = 0, int dx = 1);
  // The target's pixels; one that no source pixel reached is transparent.
  Pixels finish() const;

 private:
  struct Sum {
    std::uint32_t r = 0, g = 0, b = 0;  // colour times alpha
    std::uint32_t a = 0;
    std::uint32_t n = 0;
  };
  Dimensions source_;
  Dimensions target_;
  int rowStep_ = 1;
  std::vector<int> column_;  // source column -> target column, -1 when not taken
  std::vector<Sum> sums_;
};

}  // namespace quorvan::image
