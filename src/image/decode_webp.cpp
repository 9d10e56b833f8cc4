// WebP through libwebp: decoded straight into the result at the target size (libwebp's scaled
// decoding), the input handed over a piece at a time to the incremental decoder so that the
// clock is read between pieces; an animation gives its first frame (through libwebp's demuxer).
// A lossless picture, and the alpha plane of a lossy one, are held whole by libwebp while it
// decodes: their size is weighed against the working-memory limit before anything is decoded.
#include <memory>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>

#include "image/decoders.h"

namespace quorvan::image::detail {

namespace {

// Input handed to the decoder between two looks at the clock.
constexpr std::size_t kPiece = 4 << 10;

struct DeleteDemuxer {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct DeleteDecoder {
  void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
};

const std::uint8_t* data(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

PictureFault faultOf(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return PictureFault::tooLarge;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return PictureFault::unsupported;
    default: return PictureFault::broken;
  }
}

}  // namespace

PictureResult<Decoded> decodeWebp(std::string_view bytes, const PictureHeader& header, Dimensions target,
                                  const DecodeLimits& limits, DecodeBudget& budget) {
  WebPBitstreamFeatures features;
  if (const VP8StatusCode s = WebPGetFeatures(data(bytes), bytes.size(), &features); s != VP8_STATUS_OK)
    return pictureFailure(faultOf(s), "WebP: header");

  // An animation: its first frame's own bitstream, sized on its own.
  std::unique_ptr<WebPDemuxer, DeleteDemuxer> demuxer;
  std::string_view frame = bytes;
  if (features.has_animation) {
    const WebPData whole{data(bytes), bytes.size()};
    demuxer.reset(WebPDemux(&whole));
    if (!demuxer) return pictureFailure(PictureFault::broken, "WebP: animation unreadable");
    WebPIterator it;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &it)) return pictureFailure(PictureFault::broken, "WebP: no frame");
    frame = std::string_view(reinterpret_cast<const char*>(it.fragment.bytes), it.fragment.size);
    WebPDemuxReleaseIterator(&it);
    if (const VP8StatusCode s = WebPGetFeatures(data(frame), frame.size(), &features); s != VP8_STATUS_OK)
      return pictureFailure(faultOf(s), "WebP: frame header");
    if (features.width <= 0 || features.height <= 0) return pictureFailure(PictureFault::broken, "WebP: empty frame");
    if (features.width > limits.maxSide || features.height > limits.maxSide ||
        static_cast<std::int64_t>(features.width) * features.height > limits.maxPixels)
      return pictureFailure(PictureFault::tooLarge, "WebP: frame too large");
  }
  const Dimensions size{features.width, features.height};
  const std::size_t planes = features.format == 2 ? 4 : features.has_alpha ? 2 : 0;
  if (static_cast<std::size_t>(size.area()) * planes > limits.maxWorkingBytes)
    return pictureFailure(PictureFault::tooLarge, "WebP: needs too much memory to decode");

  // The result has the target's size, as every decoder's; a frame of another size than the
  // canvas (an animation's first frame, or a file whose parts disagree) is scaled to it too.
  const Dimensions out = target;
  Pixels pixels;
  pixels.size = out;
  pixels.rgba.resize(static_cast<std::size_t>(out.area()) * 4);

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return pictureFailure(PictureFault::unsupported, "WebP: library version");
  if (out != size) {
    config.options.use_scaling = 1;
    config.options.scaled_width = out.width;
    config.options.scaled_height = out.height;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.rgba.data();
  config.output.u.RGBA.stride = out.width * 4;
  config.output.u.RGBA.size = pixels.rgba.size();

  std::unique_ptr<WebPIDecoder, DeleteDecoder> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) return pictureFailure(PictureFault::tooLarge, "WebP: no decoder");
  for (std::size_t given = 0;;) {
    given = std::min(frame.size(), given + kPiece);
    const VP8StatusCode s = WebPIUpdate(decoder.get(), data(frame), given);
    if (s == VP8_STATUS_OK) break;
    if (s != VP8_STATUS_SUSPENDED) return pictureFailure(faultOf(s), "WebP: status " + std::to_string(s));
    if (given == frame.size()) return pictureFailure(PictureFault::broken, "WebP: cut off");
    if (const auto fault = budget.check()) return pictureFailure(*fault, "WebP: stopped");
  }
  decoder.reset();
  WebPFreeDecBuffer(&config.output);
  return Decoded{std::move(pixels), header, out};
}

}  // namespace quorvan::image::detail
