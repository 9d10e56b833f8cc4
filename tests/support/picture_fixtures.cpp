// Encoders for the picture tests and benchmarks.
#include "support/picture_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace quorvan::testing {

TestImage TestImage::filled(int width, int height, Rgba colour) {
  return {width, height, std::vector<Rgba>(static_cast<std::size_t>(width) * height, colour)};
}

TestImage TestImage::photo(int width, int height) {
  TestImage img = filled(width, height, {});
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      // The top four bits give noise of 0 to 15, the same on each call because the seed is fixed.
      // Red rises across the width and green down the height; blue is a checkerboard of 16-pixel
      // squares, 0 or 120, plus up to 60 of noise. The max keeps a one-pixel side from dividing by
      // zero.
      const int n = static_cast<int>(noise >> 28);
      img.at(x, y) = {static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1)), static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1)),
                      static_cast<std::uint8_t>(((x / 16 + y / 16) % 2) * 120 + n * 4), 255};
    }
  }
  return img;
}

// The row function keeps a reference, so the image must outlive the RowSource. The copy relies on
// Rgba being four bytes in RGBA order.
RowSource RowSource::of(const TestImage& image) {
  return {image.width, image.height, [&image](int y, std::uint8_t* rgba) {
            std::memcpy(rgba, &image.pixels[static_cast<std::size_t>(y) * image.width], static_cast<std::size_t>(image.width) * 4);
          }};
}

namespace {

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
// Passed because libpng would otherwise use its default flush, which treats the string as a FILE.
void pngFlush(png_structp) {}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Only libpng's calls between the setjmp and a jump; the rows are made in the caller's buffers.
bool writePng(PngWriter& w, std::string& out, const RowSource& src, const PngOptions& o, std::vector<std::uint8_t>& in,
              std::vector<std::uint8_t>& row) {
  // An error inside libpng jumps back here and ends as false, which encodePng turns into an
  // exception. The jump runs no destructors, so objects that own memory stay in the caller.
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, pngWrite, pngFlush);
  png_set_compression_level(w.png, o.compression);
  using C = PngOptions::Colour;
  const int type = o.colour == C::rgba ? PNG_COLOR_TYPE_RGBA : o.colour == C::rgb ? PNG_COLOR_TYPE_RGB
                   : o.colour == C::grey ? PNG_COLOR_TYPE_GRAY : o.colour == C::greyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                                                                                         : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(w.png, w.info, src.width, src.height, o.bitDepth, type, o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette: the 4x4x4 cube, index 0 (black) transparent.
  png_color palette[64];
  png_byte alpha[1] = {0};
  // The index holds two bits each of red, green and blue, each step worth 85: index 27 is 01 10
  // 11, so (85, 170, 255). Both chunks must be set before png_write_info writes them.
  if (o.colour == C::palette) {
    for (int i = 0; i < 64; ++i)
      palette[i] = {static_cast<png_byte>((i >> 4) * 85), static_cast<png_byte>((i >> 2 & 3) * 85), static_cast<png_byte>((i & 3) * 85)};
    png_set_PLTE(w.png, w.info, palette, 64);
    png_set_tRNS(w.png, w.info, alpha, 1, nullptr);
  }
  png_write_info(w.png, w.info);
  const int channels = o.colour == C::rgba ? 4 : o.colour == C::rgb ? 3 : o.colour == C::greyAlpha ? 2 : 1;
  const int bytesPer = o.bitDepth == 16 ? 2 : 1;
  // With interlacing, libpng wants all rows in each of seven passes and picks the pixels itself,
  // so the source must give the same row each time it is asked.
  const int passes = o.interlaced ? png_set_interlace_handling(w.png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < src.height; ++y) {
      src.row(y, in.data());
      for (int x = 0; x < src.width; ++x) {
        const std::uint8_t* p = &in[static_cast<std::size_t>(x) * 4];
        std::uint8_t v[4] = {p[0], p[1], p[2], p[3]};
        int n = channels;
        if (o.colour == C::grey || o.colour == C::greyAlpha) {
          v[0] = p[0];
          v[1] = p[3];
        } else if (o.colour == C::palette) {
          // Levels round down to a multiple of 85, and a fully transparent pixel gets index 0. For
          // (85, 170, 255), 1 << 4 | 2 << 2 | 3 is 27, the inverse of the palette above.
          v[0] = p[3] == 0 ? 0 : static_cast<std::uint8_t>((p[0] / 85) << 4 | (p[1] / 85) << 2 | (p[2] / 85));
          n = 1;
        }
        // At 16 bits the byte is written twice, which is v * 257 and keeps the full range in
        // either byte order: 128 becomes 0x8080, or 32896.
        for (int c = 0; c < n; ++c)
          for (int b = 0; b < bytesPer; ++b) row[(static_cast<std::size_t>(x) * n + c) * bytesPer + b] = v[c];
      }
      png_write_row(w.png, row.data());
    }
  }
  png_write_end(w.png, nullptr);
  return true;
}

// libjpeg expects error_exit not to return, so a failure ends the test process.
[[noreturn]] void jpegError(j_common_ptr) {
  std::fputs("libjpeg failed while encoding a test picture\n", stderr);
  std::abort();
}

int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  return length;
}

}  // namespace

std::string encodePng(const RowSource& src, const PngOptions& o) {
  std::string out;
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  w.info = png_create_info_struct(w.png);
  // An output row needs at most 8 bytes a pixel: four channels of two bytes.
  std::vector<std::uint8_t> in(static_cast<std::size_t>(src.width) * 4), row(static_cast<std::size_t>(src.width) * 8);
  if (!writePng(w, out, src, o, in, row)) throw std::runtime_error("libpng failed while encoding a test picture");
  return out;
}

std::string encodeJpeg(const RowSource& src, const JpegOptions& o) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  err.error_exit = jpegError;
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one and leaves it to the caller to free. The pointer
  // and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(src.width);
  c.image_height = static_cast<JDIMENSION>(src.height);
  c.input_components = o.grey ? 1 : 3;
  c.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and progression change
  // those defaults and must come after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, o.quality, TRUE);
  if (o.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> in(static_cast<std::size_t>(src.width) * 4), row(static_cast<std::size_t>(src.width) * 3);
  while (c.next_scanline < c.image_height) {
    src.row(static_cast<int>(c.next_scanline), in.data());
    for (int x = 0; x < src.width; ++x) {
      if (o.grey) {
        row[static_cast<std::size_t>(x)] = in[static_cast<std::size_t>(x) * 4];
      } else {
        std::memcpy(&row[static_cast<std::size_t>(x) * 3], &in[static_cast<std::size_t>(x) * 4], 3);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<const char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

std::string encodeGif(const std::vector<GifFrame>& frames, bool interlaced, int screenWidth, int screenHeight) {
  // One palette for all frames; index 0 is the transparent one.
  std::map<std::uint32_t, int> index;
  // Index 0 is held for transparent pixels, so the first opaque colour gets 1, and opaque black
  // gets an entry of its own. A colour seen before is not added again.
  std::vector<GifColorType> colours{{0, 0, 0}};
  for (const GifFrame& f : frames)
    for (const Rgba& p : f.image.pixels)
      if (p.a != 0 && index.emplace(p.r << 16 | p.g << 8 | p.b, static_cast<int>(colours.size())).second) colours.push_back({p.r, p.g, p.b});
  if (colours.size() > 256) throw std::runtime_error("a GIF fixture with more than 255 colours");
  // Colour maps come in powers of two: 5 colours are padded to 8 with black.
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  colours.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});

  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  // GIF89a is needed for the graphics control blocks below, and must be chosen before the screen
  // descriptor writes the header.
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  const int sw = screenWidth ? screenWidth : frames.at(0).image.width;
  const int sh = screenHeight ? screenHeight : frames.at(0).image.height;
  EGifPutScreenDesc(gif, sw, sh, 8, 0, map);
  for (const GifFrame& f : frames) {
    // A control block applies to the image after it, so each frame gets its own. The delay is in
    // hundredths of a second: 10 is 100 ms.
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 0;
    gcb.DelayTime = 10;
    GifByteType ext[4];
    const std::size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    EGifPutImageDesc(gif, f.left, f.top, f.image.width, f.image.height, interlaced, nullptr);
    std::vector<int> order;
    if (interlaced) {
      // giflib writes lines in the order given, so the four interlace passes are laid out here. A
      // height of 10 gives rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < f.image.height; y += step) order.push_back(y);
    } else {
      for (int y = 0; y < f.image.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(f.image.width));
    for (int y : order) {
      for (int x = 0; x < f.image.width; ++x) {
        const Rgba& p = f.image.at(x, y);
        line[static_cast<std::size_t>(x)] = p.a == 0 ? 0 : static_cast<GifPixelType>(index.at(p.r << 16 | p.g << 8 | p.b));
      }
      EGifPutLine(gif, line.data(), f.image.width);
    }
  }
  // The screen descriptor took its own copy of the map. Closing writes the trailer, so out is
  // complete only after it.
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The CRC covers the type and data but not the length, so the chunk starts with its type.
  // Numbers are big-endian: width 300 gives 00 00 01 2C.
  std::string chunk = "IHDR";
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(v >> shift & 0xFF));
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, adaptive filters, not interlaced
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  std::string out = "\x89PNG\r\n\x1A\n";
  // The length counts the data alone: 4 + 4 + 5 = 13, or 0x0D. The explicit sizes keep the zero
  // bytes, which would otherwise end the string early.
  out += std::string("\x00\x00\x00\x0D", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift & 0xFF));
  return out;
}

// Lossy pictures use quality 90. The lossless call runs with libwebp's defaults, under which the
// colour of fully transparent pixels may change.
std::string encodeWebp(const TestImage& image, bool lossless) {
  std::uint8_t* buf = nullptr;
  const auto* rgba = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba, image.width, image.height, image.width * 4, &buf)
                                    : WebPEncodeRGBA(rgba, image.width, image.height, image.width * 4, 90, &buf);
  std::string out(reinterpret_cast<const char*>(buf), size);
  WebPFree(buf);
  return out;
}

// Frames are stored lossless, 100 ms each, and must all have the first frame's size, which sets
// the canvas. An empty list throws at frames.at(0).
std::string encodeAnimatedWebp(const std::vector<TestImage>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  options.allow_mixed = 0;
  WebPAnimEncoder* enc = WebPAnimEncoderNew(frames.at(0).width, frames.at(0).height, &options);
  int timestamp = 0;
  for (const TestImage& f : frames) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = f.width;
    pic.height = f.height;
    WebPPictureImportRGBA(&pic, reinterpret_cast<const std::uint8_t*>(f.pixels.data()), f.width * 4);
    WebPAnimEncoderAdd(enc, &pic, timestamp, &config);
    WebPPictureFree(&pic);
    timestamp += 100;
  }
  // The null frame marks the end of the last one: three frames start at 0, 100 and 200, and the
  // animation ends at 300.
  WebPAnimEncoderAdd(enc, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  WebPAnimEncoderDelete(enc);
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  return out;
}

}  // namespace quorvan::testing
