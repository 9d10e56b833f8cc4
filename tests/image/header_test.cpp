// The header checks: the kind from the first bytes whatever the content type, the size from
// the header, and the refusals before any decoding, as a table of small fixtures.
#include <gtest/gtest.h>

#include <string>

#include "image/picture_header.h"
#include "support/picture_fixtures.h"

namespace quorvan::image {
namespace {

using testing::encodeGif;
using testing::encodeJpeg;
using testing::encodePng;
using testing::encodeWebp;
using testing::TestImage;

// A set header marks a case that must succeed, and then fault and reason are never compared. An
// empty header marks a refusal, and both of them are. The name and bytes are owned, but reason is
// only a view, so it has to refer to text that outlives the table, as the string literals used
// here do.
struct HeaderCase {
  std::string name;
  std::string bytes;
  std::optional<PictureHeader> header;  // expected on success
  PictureFault fault = PictureFault::broken;
  std::string_view reason;  // what the user reads on failure
};

// The broken fault and empty reason only fill the slots; the test reads neither once header is
// set.
HeaderCase ok(std::string name, std::string bytes, PictureHeader header) {
  return {std::move(name), std::move(bytes), header, PictureFault::broken, ""};
}
HeaderCase refused(std::string name, std::string bytes, PictureFault fault, std::string_view reason) {
  return {std::move(name), std::move(bytes), std::nullopt, fault, reason};
}

// Unsupported is expected where the leading bytes match no known signature, broken where they do
// but no usable size follows, and tooLarge where a limit is passed.
std::vector<HeaderCase> headerCases() {
  const TestImage small = TestImage::photo(37, 21);
  const std::string jpeg = encodeJpeg(small);
  const std::string png = encodePng(small);
  // The numbers sit right at the limits: 7071x7071 is 49,999,041 pixels and passes, 7072x7071 is
  // 50,006,112 and does not. 70000x10 has only 700,000 pixels, so it is the side limit that
  // refuses it. The padded PNG comes to 8,388,609 bytes, one over 8 MiB. Fixtures with zero bytes
  // inside pass an explicit length, since a bare literal would end at the first zero.
  std::vector<HeaderCase> cases = {
      ok("png", png, PictureHeader{PictureKind::png, {37, 21}}),
      ok("jpeg", jpeg, PictureHeader{PictureKind::jpeg, {37, 21}}),
      ok("progressive jpeg", encodeJpeg(small, {.progressive = true}), PictureHeader{PictureKind::jpeg, {37, 21}}),
      ok("gif", encodeGif({{TestImage::filled(5, 3, {200, 10, 10, 255})}}), PictureHeader{PictureKind::gif, {5, 3}}),
      ok("webp lossy", encodeWebp(small, false), PictureHeader{PictureKind::webp, {37, 21}}),
      ok("webp lossless", encodeWebp(small, true), PictureHeader{PictureKind::webp, {37, 21}}),
      refused("png whose header claims 40000x40000", testing::pngHeaderOnly(40000, 40000), PictureFault::tooLarge, "图片过大"),
      refused("png 7072x7071, just over 50 megapixels", testing::pngHeaderOnly(7072, 7071), PictureFault::tooLarge, "图片过大"),
      ok("png 7071x7071, just under", testing::pngHeaderOnly(7071, 7071), PictureHeader{PictureKind::png, {7071, 7071}}),
      refused("png wider than any side we take", testing::pngHeaderOnly(70000, 10), PictureFault::tooLarge, "图片过大"),
      refused("png of width 2^31", testing::pngHeaderOnly(0x80000000u, 1), PictureFault::tooLarge, "图片过大"),
      refused("png of zero width", testing::pngHeaderOnly(0, 10), PictureFault::broken, "图片已损坏"),
      refused("more than 8 MiB", png + std::string((8 << 20) - png.size() + 1, '\0'), PictureFault::tooLarge, "图片过大"),
      refused("jpeg cut off before its frame header", jpeg.substr(0, 20), PictureFault::broken, "图片已损坏"),
      refused("jpeg signature alone", "\xFF\xD8\xFF", PictureFault::broken, "图片已损坏"),
      refused("jpeg with garbage after its signature", std::string("\xFF\xD8\xFF\xE0\x00\x02", 6) + "garbage", PictureFault::broken,
       "图片已损坏"),
      refused("png cut off in its header", png.substr(0, 20), PictureFault::broken, "图片已损坏"),
      refused("zero-size gif", std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00", 13) + ";", PictureFault::broken, "图片已损坏"),
      refused("gif cut off in its screen descriptor", "GIF89a\x05", PictureFault::broken, "图片已损坏"),
      refused("webp cut off", encodeWebp(small, false).substr(0, 14), PictureFault::broken, "图片已损坏"),
      refused("an HTML page served as PNG", "<!DOCTYPE html><html><head><title>404</title></head><body>Not Found</body></html>",
              PictureFault::unsupported, "无法加载"),
      refused("an empty answer", "", PictureFault::unsupported, "无法加载"),
      refused("a BMP", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), PictureFault::unsupported, "无法加载"),
      refused("a RIFF that is not WebP", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), PictureFault::unsupported, "无法加载"),
  };
  return cases;
}

TEST(PictureHeader, KindSizeAndRefusals) {
  for (const HeaderCase& c : headerCases()) {
    // Every case shares the same assertions, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    const PictureResult<PictureHeader> got = readHeader(c.bytes);
    if (c.header) {
      // Stops the test before a missing value is dereferenced below; the rows after a failed one
      // are then not run.
      ASSERT_TRUE(got.has_value()) << got.error().detail;
      EXPECT_EQ(*got, *c.header);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().fault, c.fault) << got.error().detail;
      // The wording is derived from the fault alone, so this pins the text users see as well as
      // the classification.
      EXPECT_EQ(reasonText(got.error().fault), c.reason);
    }
  }
}

TEST(PictureHeader, KindIsToldFromTheBytesOnly) {
  EXPECT_EQ(pictureKind(encodePng(TestImage::filled(1, 1, {}))), PictureKind::png);
  // Four bytes with no frame behind them are enough: telling the kind does not require a readable
  // header.
  EXPECT_EQ(pictureKind("\xFF\xD8\xFF\xDB"), PictureKind::jpeg);
  EXPECT_EQ(pictureKind("GIF87a"), PictureKind::gif);
  // The four bytes after RIFF are a length field. Here it does not match the real size, and the
  // kind is still told.
  EXPECT_EQ(pictureKind("RIFF\x01\x02\x03\x04WEBPVP8 "), PictureKind::webp);
  // Eleven bytes: the WEBP tag ends at the twelfth, so a reader has to check the length before
  // comparing.
  EXPECT_EQ(pictureKind("RIFF\x01\x02\x03\x04WEB"), std::nullopt);
  EXPECT_EQ(pictureKind("\x89PNG\r\n\x1A"), std::nullopt);  // one byte short
  EXPECT_EQ(pictureKind("GIF88a"), std::nullopt);
  EXPECT_EQ(pictureKind("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), std::nullopt);
}

TEST(PictureHeader, JpegFrameHeaderFoundPastOtherSegments) {
  // SOI, an APP1 segment with a long body, fill bytes, a restart marker, then SOF2.
  std::string b = "\xFF\xD8";
  // The length 0x0102 is 258 and counts its own two bytes, which leaves 256 for the body, the
  // 0x0100 filler characters.
  b += std::string("\xFF\xE1\x01\x02", 4) + std::string(0x0100, 'x');
  // A restart marker carries no length. Reading one here would take FF C2 as 65474 and skip far
  // past the frame header.
  b += std::string("\xFF\xFF\xFF\xD0", 4);
  // After the length and the precision byte come the height, 0x0258 = 600, and then the width,
  // 0x0320 = 800. The segment claims 17 bytes but the data ends after 8 of them, so the size must
  // be read without the component table.
  b += std::string("\xFF\xC2\x00\x11\x08\x02\x58\x03\x20\x03", 10);
  const auto got = readHeader(b);
  ASSERT_TRUE(got.has_value()) << got.error().detail;
  EXPECT_EQ(got->size, (Dimensions{800, 600}));
  // DHT (C4) is not a frame header: what follows it is read as before.
  std::string dht = std::string("\xFF\xD8\xFF\xC4\x00\x04\x00\x00", 8) + std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x20\x01", 10);
  // Taken for a frame header, the C4 segment would give height 0x00FF = 255 and width 0xC000 =
  // 49152 instead of the 16 and 32 that follow C0.
  const auto viaDht = readHeader(dht);
  ASSERT_TRUE(viaDht.has_value()) << viaDht.error().detail;
  EXPECT_EQ(viaDht->size, (Dimensions{32, 16}));
}

TEST(PictureHeader, LimitsAreTheCallers) {
  DecodeLimits limits;
  limits.maxPixels = 100;
  // The pixel limit is inclusive: 10x10 is exactly 100 and passes, while 10x11 is 110 and is
  // refused.
  EXPECT_EQ(readHeader(testing::pngHeaderOnly(10, 10), limits).value().size, (Dimensions{10, 10}));
  EXPECT_EQ(readHeader(testing::pngHeaderOnly(10, 11), limits).error().fault, PictureFault::tooLarge);
  // One pixel is well within maxPixels, still 100 here, so the refusal below can only come from
  // the encoded size.
  limits.maxEncodedBytes = 10;
  EXPECT_EQ(readHeader(testing::pngHeaderOnly(1, 1), limits).error().fault, PictureFault::tooLarge);
}

}  // namespace
}  // namespace quorvan::image
