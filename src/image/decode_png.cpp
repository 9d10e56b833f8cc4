// PNG through libpng: every row taken to 8-bit RGBA and added to the shrinking box filter as it
// is read; an interlaced picture is read pass by pass (no whole-picture buffer) and each pass's
// pixels go where they belong. Only the chunks that make the pixels are read (IHDR, PLTE, tRNS,
// IDAT, IEND): text, colour profiles and the rest are skipped unread, so none of them is
// inflated. libpng's error exit (png_error, also from our reader at the end of the bytes) jumps
// back into runPng; everything lives in a Png object of the caller's frame, whose destructor
// frees what libpng held.
#include <csetjmp>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <png.h>

#include "image/decoders.h"
#include "image/downscale.h"

namespace quorvan::image::detail {

namespace {

struct Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string_view bytes;
  std::size_t at = 0;
  std::string message;  // libpng's, when it gave up
  std::optional<PictureFault> fault;  // ours, when we stopped
  std::vector<std::uint8_t> row;
  std::optional<Downscaler> scaler;
  ~Png() { png_destroy_read_struct(&png, &info, nullptr); }
};

void readBytes(png_structp png, png_bytep out, png_size_t length) noexcept {
  auto& p = *static_cast<Png*>(png_get_io_ptr(png));
  if (length > p.bytes.size() - p.at) png_error(png, "cut off");
  std::memcpy(out, p.bytes.data() + p.at, length);
  p.at += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) noexcept {
  auto* p = static_cast<Png*>(png_get_error_ptr(png));
  if (p) p->message.assign(message ? message : "");  // a failed assign ends the program, never a throw
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) noexcept {}

// Only libpng's calls, and this frame's trivial locals, lie between the setjmp and a jump.
bool runPng(Png& p, Dimensions target, DecodeBudget& budget) {
  if (setjmp(png_jmpbuf(p.png))) return false;
  png_set_read_fn(p.png, &p, readBytes);
  png_set_user_limits(p.png, 65535, 65535);
  png_set_chunk_malloc_max(p.png, 1 << 20);
  png_set_keep_unknown_chunks(p.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(p.png, p.info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(p.png, p.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  png_set_expand(p.png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(p.png);
  png_set_gray_to_rgb(p.png);
  png_set_add_alpha(p.png, 0xFF, PNG_FILLER_AFTER);  // no effect where there is alpha
  png_read_update_info(p.png, p.info);
  if (png_get_rowbytes(p.png, p.info) != std::size_t{width} * 4) png_error(p.png, "not 8-bit RGBA after the transformations");

  const Dimensions size{static_cast<int>(width), static_cast<int>(height)};
  p.row.resize(std::size_t{width} * 4);
  p.scaler.emplace(size, target);
  const bool interlaced = interlace == PNG_INTERLACE_ADAM7;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const png_uint_32 cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (cols == 0 || rows == 0) continue;  // libpng skips empty passes too
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(p.png, p.row.data(), nullptr);
      const int y = static_cast<int>(interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r);
      if (interlaced)
        p.scaler->addRow(y, p.row.data(), static_cast<int>(cols), PNG_PASS_START_COL(pass), 1 << PNG_PASS_COL_SHIFT(pass));
      else
        p.scaler->addRow(y, p.row.data(), static_cast<int>(cols));
      if ((p.fault = budget.spend(cols))) return false;
    }
  }
  return true;
}

}  // namespace

PictureResult<Decoded> decodePng(std::string_view bytes, const PictureHeader& header, Dimensions target, const DecodeLimits&,
                                 DecodeBudget& budget) {
  Png p;
  p.bytes = bytes;
  p.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &p, onError, onWarning);
  if (!p.png) return pictureFailure(PictureFault::tooLarge, "PNG: no memory");
  p.info = png_create_info_struct(p.png);
  if (!p.info) return pictureFailure(PictureFault::tooLarge, "PNG: no memory");
  if (!runPng(p, target, budget)) {
    if (p.fault) return pictureFailure(*p.fault, "PNG: stopped");
    return pictureFailure(PictureFault::broken, "PNG: " + p.message);
  }
  return Decoded{p.scaler->finish(), header, header.size};
}

}  // namespace quorvan::image::detail
