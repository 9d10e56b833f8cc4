// JPEG through libjpeg(-turbo): DCT scaling to the smallest eighth at which the picture still
// covers the target, rows shrunk as they come. libjpeg reports a fatal error through its error
// exit, which jumps back into runJpeg; everything the decode holds lives in a Jpeg object of the
// caller's frame, so nothing is skipped by the jump and the destructor frees it all. The clock
// is read from libjpeg's progress monitor, which it calls while it takes in the scans of a
// progressive picture as well as between rows; when the time is up the monitor takes the same
// error exit.
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "image/decoders.h"
#include "image/downscale.h"

namespace quorvan::image::detail {

namespace {

struct JpegErrors {
  jpeg_error_mgr mgr;  // first: libjpeg's pointer to the manager points to the whole
  std::jmp_buf jump;
  PictureFault fault;  // what a jump means when set by us
  bool faultSet;
};

struct JpegProgress {
  jpeg_progress_mgr mgr;  // first, as above
  DecodeBudget* budget;
};

struct Jpeg {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  JpegProgress progress{};
  std::vector<std::uint8_t> row;
  std::optional<Downscaler> scaler;
  bool cmyk = false;
  ~Jpeg() { jpeg_destroy_decompress(&cinfo); }  // also after a jump, and on a struct never created
};

JpegErrors& errorsOf(j_common_ptr cinfo) { return *reinterpret_cast<JpegErrors*>(cinfo->err); }

[[noreturn]] void errorExit(j_common_ptr cinfo) noexcept { std::longjmp(errorsOf(cinfo).jump, 1); }

void failWith(j_common_ptr cinfo, PictureFault fault) noexcept {
  errorsOf(cinfo).fault = fault;
  errorsOf(cinfo).faultSet = true;
  errorExit(cinfo);
}

// libjpeg goes on past damaged data with a warning (a bad Huffman code, data cut off and padded
// with grey, bytes where a marker belongs) and would hand back what it guessed; any such warning
// makes the picture broken. The two warnings about values it merely does not know (a JFIF
// revision, an Adobe colour transform code) are not damage.
bool isDamage(int code) { return code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM; }

void emitMessage(j_common_ptr cinfo, int level) noexcept {
  if (level >= 0) return;  // trace messages
  ++cinfo->err->num_warnings;
  if (isDamage(cinfo->err->msg_code)) failWith(cinfo, PictureFault::broken);
}

void outputMessage(j_common_ptr) noexcept {}

void progressMonitor(j_common_ptr cinfo) noexcept {
  auto& p = *reinterpret_cast<JpegProgress*>(cinfo->progress);
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (const std::optional<PictureFault> fault = p.budget->spend(std::size_t{d->image_width} * DCTSIZE)) failWith(cinfo, *fault);
}

// CMYK as Photoshop writes it (Adobe marker: inverted) or plain, to RGBA in place.
void cmykToRgba(std::uint8_t* p, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    p[0] = static_cast<std::uint8_t>(c * k / 255);
    p[1] = static_cast<std::uint8_t>(m * k / 255);
    p[2] = static_cast<std::uint8_t>(y * k / 255);
    p[3] = 255;
  }
}

// Only libjpeg's calls, and this frame's trivial locals, lie between the setjmp and a jump.
// False with j.errors telling why when the decode did not finish; true with the rows in j.scaler.
bool runJpeg(Jpeg& j, std::string_view bytes, Dimensions target, const DecodeLimits& limits, DecodeBudget& budget) {
  if (setjmp(j.errors.jump)) return false;
  jpeg_create_decompress(&j.cinfo);
  j.cinfo.mem->max_memory_to_use = static_cast<long>(limits.maxWorkingBytes);
  j.progress.mgr.progress_monitor = progressMonitor;
  j.progress.budget = &budget;
  j.cinfo.progress = &j.progress.mgr;
  jpeg_mem_src(&j.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&j.cinfo, TRUE) != JPEG_HEADER_OK) failWith(reinterpret_cast<j_common_ptr>(&j.cinfo), PictureFault::broken);

  j.cmyk = j.cinfo.jpeg_color_space == JCS_CMYK || j.cinfo.jpeg_color_space == JCS_YCCK;
  j.cinfo.out_color_space = j.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // The smallest eighth that still covers the target.
  j.cinfo.scale_denom = 8;
  for (unsigned n = 1; n <= 8; ++n) {
    j.cinfo.scale_num = n;
    jpeg_calc_output_dimensions(&j.cinfo);
    if (j.cinfo.output_width >= static_cast<unsigned>(target.width) && j.cinfo.output_height >= static_cast<unsigned>(target.height)) break;
  }
  jpeg_start_decompress(&j.cinfo);  // a progressive picture's scans are taken in here
  if (j.cinfo.output_components != 4) failWith(reinterpret_cast<j_common_ptr>(&j.cinfo), PictureFault::unsupported);

  const Dimensions decoded{static_cast<int>(j.cinfo.output_width), static_cast<int>(j.cinfo.output_height)};
  j.row.resize(static_cast<std::size_t>(decoded.width) * 4);
  j.scaler.emplace(decoded, target);
  while (j.cinfo.output_scanline < j.cinfo.output_height) {
    const int y = static_cast<int>(j.cinfo.output_scanline);
    JSAMPROW rows[1] = {j.row.data()};
    if (jpeg_read_scanlines(&j.cinfo, rows, 1) != 1) failWith(reinterpret_cast<j_common_ptr>(&j.cinfo), PictureFault::broken);
    if (j.scaler->wantsRow(y)) {
      if (j.cmyk) cmykToRgba(j.row.data(), static_cast<std::size_t>(decoded.width), j.cinfo.saw_Adobe_marker);
      j.scaler->addRow(y, j.row.data(), decoded.width);
    }
  }
  // Reads on to the end marker: data past the picture's last block, or no end at all, is damage
  // that the rows alone do not show.
  jpeg_finish_decompress(&j.cinfo);
  return true;
}

PictureFault faultOfMessage(int code) {
  switch (code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW: return PictureFault::tooLarge;
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOT_COMPILED: return PictureFault::unsupported;
    default: return PictureFault::broken;
  }
}

}  // namespace

PictureResult<Decoded> decodeJpeg(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                  const DecodeLimits& limits, DecodeBudget& budget) {
  Jpeg j;
  j.cinfo.err = jpeg_std_error(&j.errors.mgr);
  j.errors.mgr.error_exit = errorExit;
  j.errors.mgr.emit_message = emitMessage;
  j.errors.mgr.output_message = outputMessage;
  if (!runJpeg(j, bytes, target, limits, budget)) {
    if (j.errors.faultSet) return pictureFailure(j.errors.fault, "JPEG: stopped");
    char message[JMSG_LENGTH_MAX] = {};
    j.errors.mgr.format_message(reinterpret_cast<j_common_ptr>(&j.cinfo), message);
    return pictureFailure(faultOfMessage(j.errors.mgr.msg_code), std::string("JPEG: ") + message);
  }
  const Dimensions decoded{static_cast<int>(j.cinfo.output_width), static_cast<int>(j.cinfo.output_height)};
  return Decoded{j.scaler->finish(), header, decoded};
}

}  // namespace quorvan::image::detail
