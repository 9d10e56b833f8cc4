// Decoding: valid pictures of each kind to the pixels they were made from, reduced-scale
// decoding, first frames, damaged data as error values (libjpeg's and libpng's error exits
// under the sanitizers), the working-memory limit, and the processor-time limit through the
// clock seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <string>

#include <zlib.h>

#include "image/decode.h"
#include "support/picture_fixtures.h"

namespace quorvan::image {
namespace {

using namespace std::chrono_literals;
using testing::encodeAnimatedWebp;
using testing::encodeGif;
using testing::encodeJpeg;
using testing::encodePng;
using testing::encodeWebp;
using testing::GifFrame;
using testing::PngOptions;
using testing::Rgba;
using testing::SteppingClock;
using testing::TestImage;

Rgba pixelAt(const Pixels& p, int x, int y) {
  const std::uint8_t* q = p.at(x, y);
  return {q[0], q[1], q[2], q[3]};
}

// Every pixel within tolerance of the image's (alpha exact).
void expectPixels(const Pixels& got, const TestImage& want, int tolerance = 0) {
  ASSERT_EQ(got.size, (Dimensions{want.width, want.height}));
  ASSERT_EQ(got.rgba.size(), static_cast<std::size_t>(want.width) * want.height * 4);
  int bad = 0;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      const Rgba g = pixelAt(got, x, y), w = want.at(x, y);
      const bool ok = g.a == w.a && (w.a == 0 || (std::abs(g.r - w.r) <= tolerance && std::abs(g.g - w.g) <= tolerance &&
                                                  std::abs(g.b - w.b) <= tolerance));
      if (!ok && ++bad <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(g.r) << "," << int(g.g) << "," << int(g.b) << "," << int(g.a)
                      << " want " << int(w.r) << "," << int(w.g) << "," << int(w.b) << "," << int(w.a);
    }
  }
  EXPECT_EQ(bad, 0);
}

// A 9x9 picture of distinct colours (every Adam7 pass has pixels), some half transparent.
TestImage distinct(bool withAlpha) {
  TestImage img = TestImage::filled(9, 9, {});
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      img.at(x, y) = {static_cast<std::uint8_t>(x * 28 + 3), static_cast<std::uint8_t>(y * 28 + 5), static_cast<std::uint8_t>((x * y) % 200 + 20),
                      static_cast<std::uint8_t>(withAlpha && (x + y) % 3 == 0 ? 128 : 255)};
  return img;
}

// Grey levels only (for grey PNGs): r = g = b.
TestImage greys(bool withAlpha) {
  TestImage img = distinct(withAlpha);
  for (Rgba& p : img.pixels) p.g = p.b = p.r;
  return img;
}

// Colours of the palette fixture's 4x4x4 cube, black (index 0) transparent.
TestImage paletted() {
  TestImage img = TestImage::filled(9, 9, {});
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const int i = (x * 9 + y) % 64;
      img.at(x, y) = i == 0 ? Rgba{0, 0, 0, 0}
                            : Rgba{static_cast<std::uint8_t>((i >> 4) * 85), static_cast<std::uint8_t>((i >> 2 & 3) * 85),
                                   static_cast<std::uint8_t>((i & 3) * 85), 255};
    }
  return img;
}

// What a decoder gives for a picture stored with its colour at half resolution each way (JPEG's
// default 4:2:0, every lossy WebP): the brightness of every pixel, and the colour of each 2x2
// block interpolated between neighbouring blocks with the standard triangle filter (9/16 of
// the pixel's own block, 3/16 of each neighbour across and down, 1/16 of the diagonal one;
// edges repeat), as libjpeg's and libwebp's upsamplers do.
TestImage withHalfResolutionColour(const TestImage& img) {
  const int cw = (img.width + 1) / 2, ch = (img.height + 1) / 2;
  std::vector<double> cb(static_cast<std::size_t>(cw) * ch), cr(cb.size());
  for (int by = 0; by < ch; ++by)
    for (int bx = 0; bx < cw; ++bx) {
      double sb = 0, sr = 0;
      int n = 0;
      for (int y = 2 * by; y < std::min(2 * by + 2, img.height); ++y)
        for (int x = 2 * bx; x < std::min(2 * bx + 2, img.width); ++x, ++n) {
          const Rgba p = img.at(x, y);
          sb += -0.168736 * p.r - 0.331264 * p.g + 0.5 * p.b;
          sr += 0.5 * p.r - 0.418688 * p.g - 0.081312 * p.b;
        }
      cb[static_cast<std::size_t>(by * cw + bx)] = sb / n;
      cr[static_cast<std::size_t>(by * cw + bx)] = sr / n;
    }
  const auto sample = [&](const std::vector<double>& plane, int bx, int by) {
    return plane[static_cast<std::size_t>(std::clamp(by, 0, ch - 1) * cw + std::clamp(bx, 0, cw - 1))];
  };
  const auto clampByte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  TestImage out = img;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const int bx = x / 2, by = y / 2, nx = bx + (x % 2 ? 1 : -1), ny = by + (y % 2 ? 1 : -1);
      const auto filtered = [&](const std::vector<double>& plane) {
        return (9 * sample(plane, bx, by) + 3 * sample(plane, nx, by) + 3 * sample(plane, bx, ny) + sample(plane, nx, ny)) / 16;
      };
      const double b = filtered(cb), r = filtered(cr);
      const Rgba p = img.at(x, y);
      const double luma = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
      out.at(x, y) = {clampByte(luma + 1.402 * r), clampByte(luma - 0.344136 * b - 0.714136 * r), clampByte(luma + 1.772 * b), p.a};
    }
  return out;
}

PictureResult<Decoded> decodeWhole(std::string_view bytes) { return decodePicture(bytes, {4096, 4096}); }

TEST(PictureDecode, ValidPicturesGiveTheirPixels) {
  using C = PngOptions::Colour;
  // Four 16x16 squares of one colour each: whole blocks for JPEG's and WebP's transforms; their
  // colour, kept at half resolution, blends across the squares' edges as the decoders
  // interpolate it (withHalfResolutionColour).
  TestImage squares = TestImage::filled(32, 32, {});
  const Rgba colours[4] = {{220, 30, 40, 255}, {30, 200, 60, 255}, {40, 60, 210, 255}, {240, 230, 200, 255}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) squares.at(x, y) = colours[(y / 16) * 2 + x / 16];
  const TestImage squaresAsStored = withHalfResolutionColour(squares);
  TestImage greySquares = squares;
  for (Rgba& p : greySquares.pixels) p.g = p.b = p.r;
  TestImage withHole = distinct(false);
  withHole.at(4, 4) = {0, 0, 0, 0};
  withHole.at(0, 8) = {0, 0, 0, 0};

  struct Case {
    std::string name;
    std::string bytes;
    TestImage want;
    int tolerance = 0;
  } cases[] = {
      {"png rgba", encodePng(distinct(true)), distinct(true)},
      {"png rgb", encodePng(distinct(false), {.colour = C::rgb}), distinct(false)},
      {"png 16-bit rgba", encodePng(distinct(true), {.bitDepth = 16}), distinct(true)},
      {"png grey", encodePng(greys(false), {.colour = C::grey}), greys(false)},
      {"png grey and alpha", encodePng(greys(true), {.colour = C::greyAlpha}), greys(true)},
      {"png palette with a transparent entry", encodePng(paletted(), {.colour = C::palette}), paletted()},
      {"png interlaced", encodePng(distinct(true), {.interlaced = true}), distinct(true)},
      {"png interlaced palette", encodePng(paletted(), {.colour = C::palette, .interlaced = true}), paletted()},
      {"jpeg", encodeJpeg(squares), squaresAsStored, 6},
      {"jpeg progressive", encodeJpeg(squares, {.progressive = true}), squaresAsStored, 6},
      {"jpeg grey", encodeJpeg(greySquares, {.grey = true}), greySquares, 6},
      {"gif with a transparent index", encodeGif({{withHole}}), withHole},
      {"gif interlaced", encodeGif({{withHole}}, true), withHole},
      {"webp lossless", encodeWebp(distinct(true), true), distinct(true)},
      {"webp lossy", encodeWebp(squares, false), squaresAsStored, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureResult<Decoded> got = decodeWhole(c.bytes);
    ASSERT_TRUE(got.has_value()) << got.error().detail;
    EXPECT_EQ(got->decodedAt, (Dimensions{c.want.width, c.want.height}));
    expectPixels(got->pixels, c.want, c.tolerance);
  }
}

TEST(PictureDecode, FirstFrameOfAnAnimation) {
  const TestImage red = TestImage::filled(6, 4, {200, 20, 20, 255});
  const TestImage blue = TestImage::filled(6, 4, {20, 20, 200, 255});
  const auto gif = decodeWhole(encodeGif({{red}, {blue}}));
  ASSERT_TRUE(gif.has_value()) << gif.error().detail;
  expectPixels(gif->pixels, red);
  const auto webp = decodeWhole(encodeAnimatedWebp({red, blue}));
  ASSERT_TRUE(webp.has_value()) << webp.error().detail;
  expectPixels(webp->pixels, red);
}

TEST(PictureDecode, GifFramePlacedOnItsScreen) {
  // A 3x2 frame at (2,1) of a 6x4 screen; the rest of the screen is transparent, and a frame
  // reaching past the screen is cut at its edge.
  const TestImage frame = TestImage::filled(3, 2, {10, 180, 90, 255});
  TestImage want = TestImage::filled(6, 4, {0, 0, 0, 0});
  for (int y = 1; y < 3; ++y)
    for (int x = 2; x < 5; ++x) want.at(x, y) = frame.at(0, 0);
  const auto got = decodeWhole(encodeGif({{frame, 2, 1}}, false, 6, 4));
  ASSERT_TRUE(got.has_value()) << got.error().detail;
  expectPixels(got->pixels, want);

  TestImage past = TestImage::filled(6, 4, {0, 0, 0, 0});
  for (int y = 3; y < 4; ++y)
    for (int x = 4; x < 6; ++x) past.at(x, y) = frame.at(0, 0);
  const auto cut = decodeWhole(encodeGif({{frame, 4, 3}}, false, 6, 4));
  ASSERT_TRUE(cut.has_value()) << cut.error().detail;
  expectPixels(cut->pixels, past);
}

// A picture whose red rises left to right and green top to bottom.
TestImage ramp(int w, int h) {
  TestImage img = TestImage::filled(w, h, {});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.at(x, y) = {static_cast<std::uint8_t>(x * 255 / (w - 1)), static_cast<std::uint8_t>(y * 255 / (h - 1)), 100, 255};
  return img;
}

void expectRamp(const Pixels& p, int tolerance) {
  for (auto [fx, fy] : {std::pair{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.8}}) {
    const int x = static_cast<int>(fx * p.size.width), y = static_cast<int>(fy * p.size.height);
    const Rgba got = pixelAt(p, x, y);
    EXPECT_NEAR(got.r, 255.0 * (x + 0.5) / p.size.width, tolerance) << x << "," << y;
    EXPECT_NEAR(got.g, 255.0 * (y + 0.5) / p.size.height, tolerance) << x << "," << y;
    EXPECT_NEAR(got.b, 100, tolerance);
    EXPECT_EQ(got.a, 255);
  }
}

TEST(PictureDecode, LargeJpegDecodedAtReducedScale) {
  const std::string jpeg = encodeJpeg(ramp(1600, 1200), {.quality = 90});
  struct Case {
    Dimensions box;
    Dimensions decodedAt;  // libjpeg's smallest eighth covering the result
    Dimensions result;
  } cases[] = {
      {{200, 150}, {200, 150}, {200, 150}},    // 1/8
      {{300, 300}, {400, 300}, {300, 225}},    // 2/8
      {{1000, 750}, {1000, 750}, {1000, 750}},  // 5/8
      {{1599, 1200}, {1600, 1200}, {1599, 1199}},
      {{5000, 5000}, {1600, 1200}, {1600, 1200}},  // never enlarged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.width) + "x" + std::to_string(c.box.height));
    const auto got = decodePicture(jpeg, c.box);
    ASSERT_TRUE(got.has_value()) << got.error().detail;
    EXPECT_EQ(got->decodedAt, c.decodedAt);
    EXPECT_EQ(got->pixels.size, c.result);
    expectRamp(got->pixels, 8);
  }
}

TEST(PictureDecode, OtherKindsShrinkToTheBox) {
  const TestImage big = ramp(900, 600);
  struct Case {
    std::string name;
    std::string bytes;
    Dimensions decodedAt;
  } cases[] = {
      {"png, rows shrunk as they come", encodePng(big, {.colour = PngOptions::Colour::rgb}), {900, 600}},
      {"png interlaced", encodePng(big, {.interlaced = true}), {900, 600}},
      {"webp, scaled by its decoder", encodeWebp(big, false), {90, 60}},
      {"webp lossless", encodeWebp(big, true), {90, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decodePicture(c.bytes, {90, 90});
    ASSERT_TRUE(got.has_value()) << got.error().detail;
    EXPECT_EQ(got->decodedAt, c.decodedAt);
    EXPECT_EQ(got->pixels.size, (Dimensions{90, 60}));
    expectRamp(got->pixels, 8);
  }
}

TEST(PictureDecode, TransparentPixelsLendNoColourWhenShrunk) {
  // Red opaque and green fully transparent columns side by side, shrunk 2:1 across.
  TestImage img = TestImage::filled(8, 2, {});
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y) img.at(x, y) = x % 2 ? Rgba{0, 255, 0, 0} : Rgba{255, 0, 0, 255};
  const auto got = decodePicture(encodePng(img), {4, 1});
  ASSERT_TRUE(got.has_value()) << got.error().detail;
  EXPECT_EQ(got->pixels.size, (Dimensions{4, 1}));
  EXPECT_EQ(pixelAt(got->pixels, 1, 0), (Rgba{255, 0, 0, 128}));
}

TEST(PictureDecode, DamagedPicturesAreErrors) {
  const TestImage photo = TestImage::photo(64, 48);
  const std::string png = encodePng(photo);
  const std::string jpeg = encodeJpeg(photo);
  const std::string progressive = encodeJpeg(photo, {.progressive = true});
  const std::string gif = encodeGif({{TestImage::filled(64, 48, {20, 90, 200, 255})}});
  const std::string webp = encodeWebp(photo, false);
  const std::string lossless = encodeWebp(photo, true);
  std::string badCrc = png;
  badCrc[png.find("IDAT") + 8] ^= 0x55;  // the first byte of the compressed data: the CRC fails
  // The compressed data overwritten, with the CRC made right again: inflate fails.
  std::string badDeflate = png;
  {
    const std::size_t type = png.find("IDAT");
    const std::size_t length = static_cast<std::uint8_t>(png[type - 2]) << 8 | static_cast<std::uint8_t>(png[type - 1]);
    for (std::size_t i = type + 4 + 2; i < type + 4 + length; ++i) badDeflate[i] = '\xFF';
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(badDeflate.data() + type), static_cast<uInt>(4 + length));
    for (int k = 0; k < 4; ++k) badDeflate[type + 4 + length + k] = static_cast<char>(crc >> (24 - 8 * k) & 0xFF);
  }
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"png cut in its data", png.substr(0, png.size() / 2)},
      {"png cut before its data", png.substr(0, 40)},
      {"png with a bad CRC", badCrc},
      {"png with bad compressed data", badDeflate},
      {"jpeg cut in its data", jpeg.substr(0, jpeg.size() / 2)},
      {"jpeg cut just after its header", jpeg.substr(0, jpeg.find("\xFF\xDA") + 4)},
      {"progressive jpeg cut", progressive.substr(0, progressive.size() * 2 / 3)},
      {"jpeg whose data is noise", jpeg.substr(0, jpeg.find("\xFF\xDA") + 14) + std::string(3000, '\x7F')},
      {"gif cut in its frame", gif.substr(0, gif.size() - 10)},
      {"gif without a frame", gif.substr(0, 13 + 6) + ";"},
      {"gif cut after its screen", gif.substr(0, 13 + 6)},
      {"webp cut", webp.substr(0, webp.size() - 40)},
      {"webp lossless cut", lossless.substr(0, lossless.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decodeWhole(c.bytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().fault, PictureFault::broken) << got.error().detail;
    EXPECT_EQ(reasonText(got.error().fault), "图片已损坏");
  }
}

TEST(PictureDecode, WorkingMemoryBeyondTheLimitIsRefused) {
  DecodeOptions tight;
  tight.limits.maxWorkingBytes = 2 << 20;
  const TestImage big = ramp(1000, 1000);
  struct Case {
    std::string name;
    std::string bytes;
    bool refused;
  } cases[] = {
      // A progressive JPEG keeps every coefficient of the picture: 1000x1000 with 4:2:0 takes 3 MB.
      {"progressive jpeg", encodeJpeg(big, {.progressive = true}), true},
      // A baseline one decodes a band at a time.
      {"baseline jpeg", encodeJpeg(big), false},
      // libwebp holds a lossless picture whole: 4 MB.
      {"lossless webp", encodeWebp(big, true), true},
      {"lossy webp", encodeWebp(big, false), false},
      {"png", encodePng(big), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = decodePicture(c.bytes, {100, 100}, tight);
    if (c.refused) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().fault, PictureFault::tooLarge) << got.error().detail;
    } else {
      EXPECT_TRUE(got.has_value()) << got.error().detail;
    }
  }
}

TEST(PictureDecode, GifFrameLargerThanTheLimitIsRefused) {
  // A 4x4 screen whose frame descriptor claims 60000x60000.
  std::string gif = encodeGif({{TestImage::filled(4, 4, {9, 9, 9, 255})}});
  const std::size_t desc = gif.find(',');
  ASSERT_NE(desc, std::string::npos);
  gif[desc + 5] = gif[desc + 7] = '\x60';
  gif[desc + 6] = gif[desc + 8] = '\xEA';
  const auto got = decodeWhole(gif);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().fault, PictureFault::tooLarge) << got.error().detail;
}

// Pictures of each kind large enough to take many rows (and, for WebP, several pieces of input).
std::vector<std::pair<std::string, std::string>> rowsOfEachKind() {
  const TestImage tall = TestImage::photo(160, 400);
  return {
      {"png", encodePng(tall)},
      {"png interlaced", encodePng(tall, {.interlaced = true})},
      {"jpeg", encodeJpeg(tall)},
      {"jpeg progressive", encodeJpeg(tall, {.progressive = true})},
      {"gif", encodeGif({{TestImage::filled(160, 400, {40, 50, 60, 255})}})},
      {"webp lossless", encodeWebp(tall, true)},
  };
}

TEST(PictureDecode, ProcessorTimeIsCheckedBetweenRows) {
  for (const auto& [name, bytes] : rowsOfEachKind()) {
    SCOPED_TRACE(name);
    // A clock that moves 300 ms at every look: the fourth look is past the second allowed.
    SteppingClock slow{300ms};
    DecodeOptions options;
    options.cpuClock = slow.fn();
    options.pixelsPerCheck = 1;
    const auto stopped = decodePicture(bytes, {80, 80}, options);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().fault, PictureFault::timedOut) << stopped.error().detail;
    EXPECT_EQ(reasonText(stopped.error().fault), "无法加载");
    EXPECT_EQ(*slow.reads, 5);  // the start, then four looks

    // A clock that stands still: the decode finishes, having looked many times on the way.
    SteppingClock still{0ns};
    options.cpuClock = still.fn();
    const auto done = decodePicture(bytes, {80, 80}, options);
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_GT(*still.reads, 3);
  }
}

TEST(PictureDecode, LooksAtTheClockEverySoManyPixels) {
  // 160x400 PNG, one look per 1600 pixels (ten rows): 40 looks after the start.
  SteppingClock still{0ns};
  DecodeOptions options;
  options.cpuClock = still.fn();
  options.pixelsPerCheck = 1600;
  ASSERT_TRUE(decodePicture(encodePng(TestImage::photo(160, 400)), {80, 80}, options).has_value());
  EXPECT_EQ(*still.reads, 1 + 40);
}

TEST(PictureDecode, AStopRequestStopsTheDecode) {
  for (const auto& [name, bytes] : rowsOfEachKind()) {
    SCOPED_TRACE(name);
    int asked = 0;
    DecodeOptions options;
    options.pixelsPerCheck = 1;
    options.stopRequested = [&asked] { return ++asked >= 3; };
    const auto got = decodePicture(bytes, {80, 80}, options);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().fault, PictureFault::stopped) << got.error().detail;
    EXPECT_EQ(asked, 3);
  }
}

}  // namespace
}  // namespace quorvan::image
