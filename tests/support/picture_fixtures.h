#pragma once
// Small pictures made in the test with the libraries' own encoders (libpng, libjpeg, giflib,
// libwebp), and the pixels they were made from.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvan::testing {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom

  static TestImage filled(int width, int height, Rgba colour);
  // A smooth picture with some texture, as a photograph gives an encoder.
  static TestImage photo(int width, int height);
  Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A picture given row by row, for pictures too large to hold (RGBA, width * 4 bytes a row).
struct RowSource {
  int width = 0;
  int height = 0;
  std::function<void(int y, std::uint8_t* rgba)> row;
  static RowSource of(const TestImage& image);
};

struct PngOptions {
  enum class Colour { rgba, rgb, grey, greyAlpha, palette } colour = Colour::rgba;
  int bitDepth = 8;      // 16 for 16-bit RGB(A) and grey
  bool interlaced = false;
  int compression = 6;   // zlib level
};
std::string encodePng(const RowSource& source, const PngOptions& options = {});
inline std::string encodePng(const TestImage& image, const PngOptions& options = {}) { return encodePng(RowSource::of(image), options); }

struct JpegOptions {
  int quality = 95;
  bool progressive = false;
  bool grey = false;
};
std::string encodeJpeg(const RowSource& source, const JpegOptions& options = {});
inline std::string encodeJpeg(const TestImage& image, const JpegOptions& options = {}) { return encodeJpeg(RowSource::of(image), options); }

struct GifFrame {
  TestImage image;  // at most 256 colours; a pixel with alpha 0 is the transparent index
  int left = 0;
  int top = 0;
};
// A GIF of the frames on a screen of the first frame's size (or the given one).
std::string encodeGif(const std::vector<GifFrame>& frames, bool interlaced = false, int screenWidth = 0, int screenHeight = 0);

std::string encodeWebp(const TestImage& image, bool lossless);
std::string encodeAnimatedWebp(const std::vector<TestImage>& frames);

// PNG bytes of a signature and an IHDR chunk (with its CRC) claiming width x height, and
// nothing after it.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height);

// A processor-time clock for the decoders' seam: each reading is step later than the one
// before, and reads counts them.
struct SteppingClock {
  std::chrono::nanoseconds step{};
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  std::function<std::chrono::nanoseconds()> fn() const {
    return [step = step, reads = reads] { return step * ++*reads; };
  }
};

}  // namespace quorvan::testing
