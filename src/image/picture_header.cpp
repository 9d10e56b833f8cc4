// Signatures and headers of JPEG, PNG, GIF and WebP, read by hand (WebP's by libwebp's header
// reader): nothing here decodes pixels.
#include "image/picture_header.h"

#include <webp/decode.h>

#include <cstdint>
#include <string>

namespace quorvan::image {

namespace {

// Tells a picture's kind from its signature and reads its size from the header. readHeader checks
// the encoded size, lets pictureKind choose the format's reader, then applies the zero and limit
// checks to whatever size came back, so the readers themselves only parse. The byte helpers test
// no bounds: each caller must check the length before reading. They go through unsigned bytes, so
// that values above 7F are not sign-extended when shifted and joined.
std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }
std::uint32_t be16(std::string_view s, std::size_t i) { return std::uint32_t{byteAt(s, i)} << 8 | byteAt(s, i + 1); }
std::uint32_t le16(std::string_view s, std::size_t i) { return std::uint32_t{byteAt(s, i + 1)} << 8 | byteAt(s, i); }
std::uint32_t be32(std::string_view s, std::size_t i) { return be16(s, i) << 16 | be16(s, i + 2); }

// Unsigned because a PNG header can state sides above the range of int; readHeader narrows them
// only after comparing them with maxSide.
struct RawSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

PictureResult<RawSize> pngSize(std::string_view b) {
  // Signature (8), then the IHDR chunk: length 13, type, width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR" || be32(b, 8) != 13) return pictureFailure(PictureFault::broken, "PNG: no IHDR");
  // The 24 bytes required above end just after the height: 8 of signature, then 4 each for length,
  // type, width and height.
  return RawSize{be32(b, 16), be32(b, 20)};
}

PictureResult<RawSize> gifSize(std::string_view b) {
  // Signature (6), then the logical screen: width, height (little-endian), flags, background, aspect.
  if (b.size() < 13) return pictureFailure(PictureFault::broken, "GIF: no screen descriptor");
  return RawSize{le16(b, 6), le16(b, 8)};
}

// A start-of-frame marker: C0-CF but DHT (C4), JPG (C8) and DAC (CC).
bool startOfFrame(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks from marker to marker, skipping segments by their length, until a start-of-frame gives the
// size. Each pass moves at forward, so the loop ends with a size or an error.
PictureResult<RawSize> jpegSize(std::string_view b) {
  std::size_t at = 2;  // after SOI
  for (;;) {
    if (at >= b.size()) return pictureFailure(PictureFault::broken, "JPEG: cut off before its frame header");
    if (byteAt(b, at) != 0xFF) return pictureFailure(PictureFault::broken, "JPEG: no marker where one belongs");
    while (at < b.size() && byteAt(b, at) == 0xFF) ++at;  // fill bytes
    if (at >= b.size()) return pictureFailure(PictureFault::broken, "JPEG: cut off before its frame header");
    const std::uint8_t marker = byteAt(b, at++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a segment
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00)
      return pictureFailure(PictureFault::broken, "JPEG: no frame header before the data");
    if (at + 2 > b.size()) return pictureFailure(PictureFault::broken, "JPEG: cut off in a segment");
    const std::uint32_t length = be16(b, at);
    // The length counts its own two bytes, so 2 means an empty segment and anything less is
    // malformed.
    if (length < 2) return pictureFailure(PictureFault::broken, "JPEG: segment too short");
    if (startOfFrame(marker)) {
      // Length, precision, height, width, components.
      if (length < 8 || at + 7 > b.size()) return pictureFailure(PictureFault::broken, "JPEG: frame header cut off");
      // The height comes before the width: 00 11 08 01 E0 02 80 from the length field on gives
      // 640x480.
      return RawSize{be16(b, at + 5), be16(b, at + 3)};
    }
    // at stands on the length field, so adding the length lands on the next marker: from 4 with
    // length 16 to 20. A jump past the end is caught at the top of the loop.
    at += length;
  }
}

PictureResult<RawSize> webpSize(std::string_view b) {
  WebPBitstreamFeatures f;
  switch (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), &f)) {
    case VP8_STATUS_OK: break;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return pictureFailure(PictureFault::unsupported, "WebP: unsupported feature");
    default: return pictureFailure(PictureFault::broken, "WebP: header unreadable");
  }
  if (f.width < 0 || f.height < 0) return pictureFailure(PictureFault::broken, "WebP: negative size");
  return RawSize{static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height)};
}

}  // namespace

std::optional<PictureKind> pictureKind(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return PictureKind::jpeg;
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return PictureKind::png;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return PictureKind::gif;
  // RIFF also holds other formats, so the type at offset 8 decides. The size test comes first
  // because substr throws when its start is past the end.
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return PictureKind::webp;
  return std::nullopt;
}

PictureResult<PictureHeader> readHeader(std::string_view bytes, const DecodeLimits& limits) {
  if (bytes.size() > limits.maxEncodedBytes)
    return pictureFailure(PictureFault::tooLarge, std::to_string(bytes.size()) + " bytes");
  const std::optional<PictureKind> kind = pictureKind(bytes);
  if (!kind) return pictureFailure(PictureFault::unsupported, bytes.empty() ? "empty" : "no known signature");
  PictureResult<RawSize> raw = RawSize{};
  switch (*kind) {
    case PictureKind::jpeg: raw = jpegSize(bytes); break;
    case PictureKind::png: raw = pngSize(bytes); break;
    case PictureKind::gif: raw = gifSize(bytes); break;
    case PictureKind::webp: raw = webpSize(bytes); break;
  }
  if (!raw) return std::unexpected(raw.error());
  if (raw->width == 0 || raw->height == 0) return pictureFailure(PictureFault::broken, "zero size");
  // Multiplied in 64 bits: 65536x65536 would wrap to 0 in 32 bits and pass the pixel limit.
  const std::uint64_t pixels = std::uint64_t{raw->width} * raw->height;
  if (raw->width > static_cast<std::uint32_t>(limits.maxSide) || raw->height > static_cast<std::uint32_t>(limits.maxSide) ||
      pixels > static_cast<std::uint64_t>(limits.maxPixels))
    return pictureFailure(PictureFault::tooLarge, std::to_string(raw->width) + "x" + std::to_string(raw->height));
  return PictureHeader{*kind, Dimensions{static_cast<int>(raw->width), static_cast<int>(raw->height)}};
}

}  // namespace quorvan::image
