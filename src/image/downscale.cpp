// The box filter that shrinks rows as they are decoded.
#include "image/downscale.h"

#include <algorithm>

namespace quorvan::image {

namespace {

// Averages source pixels into a target-sized grid of sums. The constructor maps source columns to
// target columns, addRow adds colour weighted by alpha, and finish divides the sums into pixels.
// Rows may come in any order, but one added twice counts twice.
constexpr int kMaxTaps = 16;

// Integer division: 4000 to 100 gives 40 / 16 = 2, so about 20 samples meet per target pixel;
// ratios below 32 keep step 1.
int stepFor(int source, int target) { return std::max(1, source / std::max(target, 1) / kMaxTaps); }

}  // namespace

// rowStep_ and sums_ use the clamped target_, so the members' declaration order matters.
Downscaler::Downscaler(Dimensions source, Dimensions target)
    : source_(source),
      target_{std::clamp(target.width, 1, std::max(source.width, 1)), std::clamp(target.height, 1, std::max(source.height, 1))},
      rowStep_(stepFor(source.height, target_.height)),
      column_(static_cast<std::size_t>(std::max(source.width, 0)), -1),
      sums_(static_cast<std::size_t>(target_.area())) {
  const int colStep = stepFor(source.width, target_.width);
  for (int x = 0; x < source.width; x += colStep)
    column_[x] = static_cast<int>(static_cast<std::int64_t>(x) * target_.width / source.width);
}

void Downscaler::addRow(int y, const std::uint8_t* rgba, int count, int x0, int dx) {
  if (!wantsRow(y)) return;
  const int ty = static_cast<int>(static_cast<std::int64_t>(y) * target_.height / source_.height);
  Sum* row = sums_.data() + static_cast<std::size_t>(ty) * target_.width;
  for (int i = 0, x = x0; i < count && x < source_.width; ++i, x += dx) {
    const int tx = column_[x];
    if (tx < 0) continue;
    const std::uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
    Sum& s = row[tx];
    const std::uint32_t a = p[3];
    s.r += p[0] * a;
    s.g += p[1] * a;
    s.b += p[2] * a;
    s.a += a;
    ++s.n;
  }
}

Pixels Downscaler::finish() const {
  Pixels out;
  out.size = target_;
  out.rgba.resize(sums_.size() * 4);
  std::uint8_t* p = out.rgba.data();
  for (const Sum& s : sums_) {
    // A zero alpha sum leaves the zeroed pixel from resize; a positive one implies n > 0.
    if (s.a > 0) {
      p[0] = static_cast<std::uint8_t>((s.r + s.a / 2) / s.a);
      p[1] = static_cast<std::uint8_t>((s.g + s.a / 2) / s.a);
      p[2] = static_cast<std::uint8_t>((s.b + s.a / 2) / s.a);
      // Alpha averages over all samples: 255 and 0 give (255 + 1) / 2 = 128.
      p[3] = static_cast<std::uint8_t>((s.a + s.n / 2) / s.n);
    }
    p += 4;
  }
  return out;
}

}  // namespace quorvan::image
