// GIF through giflib: the first frame, row by row (in the order of its passes when interlaced)
// into the shrinking box filter, placed on the logical screen; the rest of the screen stays
// transparent. giflib reports errors by its return values.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "image/decoders.h"
#include "image/downscale.h"

namespace quorvan::image::detail {

namespace {

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
};

// giflib's read callback. At the end of the data it gives fewer bytes than asked, which giflib
// treats as a read error.
int readBytes(GifFileType* gif, GifByteType* out, int length) noexcept {
  auto& r = *static_cast<Reader*>(gif->UserData);
  // at never passes the end of bytes, so the subtraction cannot wrap; a negative length counts as
  // 0.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(length, 0)), r.bytes.size() - r.at);
  std::memcpy(out, r.bytes.data() + r.at, n);
  r.at += n;
  return static_cast<int>(n);
}

// Closes the file on every way out of decodeGif, early errors included. The close error is
// dropped, since the result is already settled by then.
struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

PictureError gifError(std::string_view what, int code) {
  const char* text = GifErrorString(code);
  return PictureError{PictureFault::broken, "GIF: " + std::string(what) + ": " + (text ? text : "?")};
}

// The rows of an interlaced frame, in the order they come: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
int interlacedRow(int index, int height) {
  // With height 10 the passes hold rows 0 8, then 4, then 2 6, then 1 3 5 7 9. Index 3 passes over
  // the first two groups (2 + 1 rows) and gives row 2.
  static constexpr std::array<std::pair<int, int>, 4> passes = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : passes) {
    const int count = start < height ? (height - start + step - 1) / step : 0;
    if (index < count) return start + index * step;
    index -= count;
  }
  // Reached only when index is not below height, which the loop in decodeGif rules out.
  return -1;
}

}  // namespace

PictureResult<Decoded> decodeGif(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                 const DecodeLimits& limits, DecodeBudget& budget) {
  // Declared before gif so that it is destroyed after it: giflib holds this pointer and reads
  // through it.
  Reader reader{bytes};
  int error = 0;
  GifFile gif(DGifOpen(&reader, readBytes, &error));
  if (!gif) return std::unexpected(gifError("open", error));

  // Set by a graphics control extension ahead of the frame; if several come, the last one that
  // names its colour settles it.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return std::unexpected(gifError("record", gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return pictureFailure(PictureFault::broken, "GIF: no frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return std::unexpected(gifError("extension", gif->Error));
      GraphicsControlBlock control;
      // block[0] is the length of the block and its data starts at block + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
      // The remaining sub-blocks have to be read up to the null one before the next record can be.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return std::unexpected(gifError("extension", gif->Error));
        // Extensions yield no pixels, so each sub-block is charged as 256 of them; a long chain
        // still reaches the clock and the stop request.
        if (const auto fault = budget.spend(256)) return pictureFailure(*fault, "GIF: stopped");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return pictureFailure(PictureFault::broken, "GIF: unknown record");
    break;
  }

  if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::unexpected(gifError("frame", gif->Error));
  const GifImageDesc& frame = gif->Image;
  // The frame's own colour table goes before the one shared by the whole screen.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors) return pictureFailure(PictureFault::broken, "GIF: no colours");
  if (frame.Width <= 0 || frame.Height <= 0) return pictureFailure(PictureFault::broken, "GIF: empty frame");
  // The frame has its own sides, apart from header.size, and line is sized by them. The product is
  // taken in 64 bits so that it cannot overflow an int.
  if (frame.Width > limits.maxSide || frame.Height > limits.maxSide ||
      static_cast<std::int64_t>(frame.Width) * frame.Height > limits.maxPixels)
    return pictureFailure(PictureFault::tooLarge, "GIF: frame of " + std::to_string(frame.Width) + "x" + std::to_string(frame.Height));

  // The palette as RGBA; indexes past it and the transparent one are transparent.
  std::array<std::uint8_t, 256 * 4> palette{};
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
    palette[i * 4] = map->Colors[i].Red;
    palette[i * 4 + 1] = map->Colors[i].Green;
    palette[i * 4 + 2] = map->Colors[i].Blue;
    palette[i * 4 + 3] = i == transparent ? 0 : 255;
  }

  const Dimensions screen = header.size;
  Downscaler scaler(screen, target);
  // Holds the full frame width even if part lies off the screen, because giflib decodes whole
  // rows.
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  std::vector<std::uint8_t> rgba;
  const int left = frame.Left, top = frame.Top;
  // The columns that fall on the screen: a frame 30 wide at left 90 on a screen 100 wide shows 10.
  const int visible = left < screen.width ? std::min(frame.Width, screen.width - left) : 0;
  rgba.resize(static_cast<std::size_t>(std::max(visible, 0)) * 4);
  for (int i = 0; i < frame.Height; ++i) {
    if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) return std::unexpected(gifError("pixels", gif->Error));
    // Charged for every decoded row, including those skipped below.
    if (const auto fault = budget.spend(static_cast<std::size_t>(frame.Width))) return pictureFailure(*fault, "GIF: stopped");
    const int y = top + (frame.Interlace ? interlacedRow(i, frame.Height) : i);
    // Skipping comes after DGifGetLine because the compressed rows can only be read in sequence.
    if (visible <= 0 || y >= screen.height || !scaler.wantsRow(y)) continue;
    // A pixel is one byte, so its index stays within the 256 palette entries even when the colour
    // table is shorter.
    for (int x = 0; x < visible; ++x) std::memcpy(&rgba[static_cast<std::size_t>(x) * 4], &palette[line[x] * 4u], 4);
    scaler.addRow(y, rgba.data(), visible, left);
  }
  // giflib has no reduced-scale decoding, so decodedAt is the full screen size and the scaler does
  // all the shrinking.
  return Decoded{scaler.finish(), header, header.size};
}

}  // namespace quorvan::image::detail
