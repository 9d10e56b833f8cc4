// Pixels to what the terminal shows: character cells in 256 or 24-bit colour (libchafa),
// sixel data (libchafa, without its framing), kitty pixels (deflated), and the whole way from
// bytes in renderPicture.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <zlib.h>

#include "image/render.h"
#include "support/picture_fixtures.h"

namespace quorvan::image {
namespace {

using testing::encodeJpeg;
using testing::encodePng;
using testing::Rgba;
using testing::TestImage;

// Flattens the pixels in their stored order to four bytes each, r, g, b, a. The kitty test
// compares inflated data with this byte for byte, so the order matters.
Pixels pixelsOf(const TestImage& img) {
  Pixels p;
  p.size = {img.width, img.height};
  for (const Rgba& c : img.pixels) p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, c.a});
  return p;
}

// The symbols a cell may hold: block elements (U+2580-U+259F) and the space, one cell each.
bool blockOrSpace(char32_t c) { return c == U' ' || (c >= 0x2580 && c <= 0x259F); }

// The colours a cell shows: the background alone behind a space, the foreground alone in a
// full block, both otherwise.
std::set<std::int32_t> shown(const Cell& c) {
  if (c.symbol == U' ') return {c.bg};
  if (c.symbol == U'\u2588') return {c.fg};
  // Being a set, two equal colours collapse to one. A half block with red on red counts as {red},
  // so the solid-colour tests accept whichever symbol was picked as long as no other colour shows.
  return {c.fg, c.bg};
}

TEST(CellPicture, SolidColourInBothColourSets) {
  const Pixels red = pixelsOf(TestImage::filled(64, 64, {255, 0, 0, 255}));
  // 64x64 pixels over 8 columns and 4 rows is 8x16 pixels a cell, and 8 * 4 = 32 cells.
  const CellPicture direct = toCells(red, {8, 4}, CellColours::direct);
  ASSERT_EQ(direct.cells.size(), 32u);
  EXPECT_EQ(direct.box, (PictureBox{8, 4}));
  for (const Cell& c : direct.cells) {
    EXPECT_TRUE(blockOrSpace(c.symbol)) << std::hex << static_cast<std::uint32_t>(c.symbol);
    EXPECT_EQ(shown(c), std::set<std::int32_t>{0xFF0000});
  }
  const CellPicture indexed = toCells(red, {8, 4}, CellColours::indexed256);
  // The 6x6x6 cube starts at index 16 and red steps by 36, so full red is 16 + 36 * 5 = 196.
  for (const Cell& c : indexed.cells) EXPECT_EQ(shown(c), std::set<std::int32_t>{196});  // #ff0000 in the colour cube
}

TEST(CellPicture, TransparentPartsTakeTheTerminalsColour) {
  TestImage img = TestImage::filled(64, 32, {0, 0, 255, 255});
  // Each of the 8 columns covers 8 pixels, so clearing x below 32 empties columns 0 to 3 and
  // leaves 4 to 7 blue. The checks use the outermost columns, 0 and 7, away from the edge between
  // the halves.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) img.at(x, y) = {0, 0, 0, 0};
  const CellPicture cells = toCells(pixelsOf(img), {8, 2}, CellColours::direct);
  for (int row = 0; row < 2; ++row) {
    // -1 lies outside the range of 24-bit colours, so it can mark the terminal's own background
    // without clashing with black, which is 0.
    EXPECT_EQ(cells.at(0, row).bg, -1);
    EXPECT_EQ(cells.at(0, row).symbol, U' ');
    EXPECT_EQ(shown(cells.at(7, row)), std::set<std::int32_t>{0x0000FF});
  }
}

TEST(CellPicture, ShapesBecomeBlockSymbols) {
  // Top half white, bottom half black in every cell: the upper half block, white over black.
  TestImage img = TestImage::filled(16, 16, {0, 0, 0, 255});
  // 16 pixels over 2 cells is 8 a cell, so y % 8 < 4 picks the upper four pixel rows of each cell.
  for (int y = 0; y < 16; ++y)
    if (y % 8 < 4)
      for (int x = 0; x < 16; ++x) img.at(x, y) = {255, 255, 255, 255};
  const CellPicture cells = toCells(pixelsOf(img), {2, 2}, CellColours::direct);
  // All four cells must agree: a mixture of the two forms would leave two entries here and match
  // neither expected set.
  std::set<std::pair<char32_t, std::pair<std::int32_t, std::int32_t>>> seen;
  for (const Cell& c : cells.cells) seen.insert({c.symbol, {c.fg, c.bg}});
  // Either form of the same picture: upper half in white, or lower half in black over white.
  const std::set<std::pair<char32_t, std::pair<std::int32_t, std::int32_t>>> upper{{U'\u2580', {0xFFFFFF, 0x000000}}};
  const std::set<std::pair<char32_t, std::pair<std::int32_t, std::int32_t>>> lower{{U'\u2584', {0x000000, 0xFFFFFF}}};
  EXPECT_TRUE(seen == upper || seen == lower);
}

TEST(SixelPicture, DataWithoutFraming) {
  // 8 columns of 10 pixels by 3 rows of 20 make 80x60, the size of the source picture.
  const SixelPicture s = toSixels(pixelsOf(TestImage::photo(80, 60)), {8, 3}, {10, 20});
  // Raster attributes: aspect 1:1, 80 pixels wide, 60 high (a whole number of six-pixel bands).
  EXPECT_TRUE(s.data.starts_with("\"1;1;80;60")) << s.data.substr(0, 40);
  // Only printable ASCII may appear. An escape byte (0x1B) left over from the framing fails the
  // first check, as does a byte above 0x7F where char is signed.
  for (char c : s.data) {
    ASSERT_GE(c, 0x20);
    ASSERT_LT(c, 0x7F);
  }
  EXPECT_EQ(s.box, (PictureBox{8, 3}));
}

std::string inflate(const std::string& deflated, std::size_t size) {
  // The spare byte exposes data longer than expected: one byte too many gives a result of size +
  // 1, and more than that makes uncompress fail instead of being cut off unnoticed.
  std::string out(size + 1, '\0');
  // Holds the room available going in and the number of bytes written coming out.
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(deflated.data()),
                       static_cast<uLong>(deflated.size())),
            Z_OK);
  out.resize(length);
  return out;
}

TEST(KittyPicture, OpaquePixelsGoAsRgbTransparentOnesAsRgba) {
  const TestImage opaque = TestImage::photo(20, 10);
  const auto rgb = toKitty(pixelsOf(opaque), {2, 1});
  ASSERT_TRUE(rgb.has_value());
  EXPECT_FALSE(rgb->alpha);
  EXPECT_EQ(rgb->size, (Dimensions{20, 10}));
  const std::string raw = inflate(rgb->deflated, 20 * 10 * 3);
  ASSERT_EQ(raw.size(), 600u);
  for (int i = 0; i < 200; ++i) {
    const Rgba& p = opaque.pixels[static_cast<std::size_t>(i)];
    // Built from a list of chars, not a C string, because a colour byte may be zero.
    ASSERT_EQ(raw.substr(static_cast<std::size_t>(i) * 3, 3), std::string({static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)}));
  }

  TestImage clear = opaque;
  // One pixel below full alpha is enough to switch the whole picture to four bytes a pixel, 20 *
  // 10 * 4 = 800 bytes, with the alpha of 10 kept as it is.
  clear.at(3, 4).a = 10;
  const auto rgba = toKitty(pixelsOf(clear), {2, 1});
  ASSERT_TRUE(rgba.has_value());
  EXPECT_TRUE(rgba->alpha);
  const Pixels want = pixelsOf(clear);
  EXPECT_EQ(inflate(rgba->deflated, want.rgba.size()), std::string(want.rgba.begin(), want.rgba.end()));
}

TEST(RenderPicture, FromBytesToEachWayOfDrawing) {
  const std::string jpeg = encodeJpeg(TestImage::photo(1200, 800), {.quality = 85});
  struct Case {
    DrawMode mode;
    std::optional<CellPixels> cell;
    PictureBox box;
  } cases[] = {
      {DrawMode::cellsDirect, std::nullopt, {36, 12}},
      {DrawMode::cells256, std::nullopt, {36, 12}},
      {DrawMode::sixel, CellPixels{10, 20}, {36, 12}},
      {DrawMode::kitty, CellPixels{10, 20}, {36, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const auto got = renderPicture(jpeg, {c.mode, 100, 12, c.cell});
    // Must stay an ASSERT: the lines below dereference got. The error is read only when the check
    // fails.
    ASSERT_TRUE(got.has_value()) << got.error().detail;
    EXPECT_EQ(got->mode, c.mode);
    EXPECT_EQ(got->box, c.box);
    EXPECT_GT(got->bytes(), 0u);
    switch (c.mode) {
      case DrawMode::cellsDirect:
      case DrawMode::cells256: {
        // std::get throws if the content is of another kind than the mode calls for, which also
        // fails the test.
        const auto& cells = std::get<CellPicture>(got->content);
        EXPECT_EQ(cells.cells.size(), 36u * 12u);
        EXPECT_EQ(cells.colours, c.mode == DrawMode::cellsDirect ? CellColours::direct : CellColours::indexed256);
        for (const Cell& cell : cells.cells) EXPECT_TRUE(blockOrSpace(cell.symbol));
        break;
      }
      // 36 columns of 10 pixels by 12 rows of 20 give 360x240, the same 3:2 shape as the 1200x800
      // source.
      case DrawMode::sixel: EXPECT_TRUE(std::get<SixelPicture>(got->content).data.starts_with("\"1;1;360;240")); break;
      case DrawMode::kitty: EXPECT_EQ(std::get<KittyPicture>(got->content).size, (Dimensions{360, 240})); break;
      case DrawMode::off: break;
    }
  }
}

TEST(RenderPicture, RefusalsComeThrough) {
  const auto large = renderPicture(testing::pngHeaderOnly(40000, 40000), {DrawMode::cellsDirect, 100, 12, std::nullopt});
  ASSERT_FALSE(large.has_value());
  // 40000x40000 is 1.6 billion pixels. The fault has to be the size one, not the broken one given
  // for damaged pictures.
  EXPECT_EQ(large.error().fault, PictureFault::tooLarge);
  const auto html = renderPicture("<html><body>moved</body></html>", {DrawMode::kitty, 100, 12, std::nullopt});
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error().fault, PictureFault::unsupported);
  // The PNG itself is valid, so the refusal is down to the mode. Which fault it carries is not
  // pinned here.
  const auto off = renderPicture(encodePng(TestImage::filled(4, 4, {1, 2, 3, 255})), {DrawMode::off, 100, 12, std::nullopt});
  ASSERT_FALSE(off.has_value());
}

}  // namespace
}  // namespace quorvan::image
