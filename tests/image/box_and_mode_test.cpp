// Where a picture goes and how it is drawn: the box in cells, the pixels it needs, the size a
// picture is shrunk to, the box filter, and the choice of drawing mode as a table.
#include <gtest/gtest.h>

#include "image/downscale.h"
#include "image/draw_mode.h"
#include "image/picture_box.h"

namespace quorvan::image {
namespace {

TEST(PictureBox, FitsWidthAndRowsKeepingShape) {
  const CellPixels tenByTwenty{10, 20};
  struct Case {
    Dimensions picture;
    int maxCols, maxRows;
    std::optional<CellPixels> cell;
    PictureBox want;
  } cases[] = {
      // 1200x800 at 1:2 cells (8x16): 150x50 cells at its own size; rows bind: 12 rows, 36 cols.
      {{1200, 800}, 100, 12, std::nullopt, {36, 12}},
      // A wide banner: the width binds.
      {{4000, 400}, 100, 12, std::nullopt, {100, 5}},
      // The terminal's cells: 10x20 pixels.
      {{1200, 800}, 100, 12, tenByTwenty, {36, 12}},
      {{1200, 800}, 30, 12, tenByTwenty, {30, 10}},
      // A small sticker stays at its own size: 48x48 is 6x3 cells of 8x16.
      {{48, 48}, 100, 12, std::nullopt, {6, 3}},
      {{48, 48}, 100, 12, CellPixels{6, 12}, {8, 4}},
      // Tiny ones still take a cell.
      {{1, 1}, 100, 12, std::nullopt, {1, 1}},
      {{3000, 2}, 100, 12, std::nullopt, {100, 1}},
      {{2, 3000}, 100, 12, std::nullopt, {1, 12}},
      // A tall one: 12 rows, one column.
      {{100, 20000}, 100, 12, std::nullopt, {1, 12}},
      // Odd limits are taken as at least one cell; a cell of no size as unknown.
      {{1200, 800}, 0, 0, std::nullopt, {1, 1}},
      {{1200, 800}, 100, 12, CellPixels{0, 0}, {36, 12}},
      {{0, 10}, 100, 12, std::nullopt, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) + " in " + std::to_string(c.maxCols) +
                 "x" + std::to_string(c.maxRows));
    EXPECT_EQ(pictureBox(c.picture, c.maxCols, c.maxRows, c.cell), c.want);
  }
}

TEST(PictureBox, PixelsForEachWayOfDrawing) {
  const PictureBox box{36, 12};
  EXPECT_EQ(boxPixels(box, DrawMode::kitty, CellPixels{10, 20}), (Dimensions{360, 240}));
  EXPECT_EQ(boxPixels(box, DrawMode::sixel, CellPixels{9, 18}), (Dimensions{324, 216}));
  EXPECT_EQ(boxPixels(box, DrawMode::sixel, std::nullopt), (Dimensions{288, 192}));
  // Cells: 8 across (what libchafa samples), down by the cell's shape.
  EXPECT_EQ(boxPixels(box, DrawMode::cellsDirect, std::nullopt), (Dimensions{288, 192}));
  EXPECT_EQ(boxPixels(box, DrawMode::cells256, CellPixels{10, 25}), (Dimensions{288, 240}));
}

TEST(PictureBox, FitWithinNeverEnlarges) {
  struct Case {
    Dimensions source, box, want;
  } cases[] = {
      {{1600, 1200}, {200, 200}, {200, 150}},
      {{1600, 1200}, {5000, 5000}, {1600, 1200}},
      {{1600, 1200}, {1600, 1}, {1, 1}},
      {{100000, 1}, {100, 100}, {100, 1}},
      {{10, 10}, {0, 0}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(fitWithin(c.source, c.box), c.want);
}

TEST(Downscaler, AveragesEachBoxWeightedByAlpha) {
  // 4x2 to 2x1: left box red and blue opaque, right box one opaque white and three transparent.
  const std::uint8_t row0[] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 9, 9, 9, 0};
  const std::uint8_t row1[] = {255, 0, 0, 255, 0, 0, 255, 255, 7, 7, 7, 0, 9, 9, 9, 0};
  Downscaler d({4, 2}, {2, 1});
  d.addRow(1, row1, 4);
  d.addRow(0, row0, 4);
  const Pixels p = d.finish();
  ASSERT_EQ(p.size, (Dimensions{2, 1}));
  EXPECT_EQ(std::vector<std::uint8_t>(p.rgba.begin(), p.rgba.begin() + 4), (std::vector<std::uint8_t>{128, 0, 128, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(p.rgba.begin() + 4, p.rgba.end()), (std::vector<std::uint8_t>{255, 255, 255, 64}));
}

TEST(Downscaler, ColumnsOfAPassAndPixelsNeverReached) {
  // Columns 1 and 3 of a 4x1 row only (an interlaced pass): the rest stays transparent.
  const std::uint8_t pass[] = {10, 20, 30, 255, 40, 50, 60, 255};
  Downscaler d({4, 1}, {4, 1});
  d.addRow(0, pass, 2, 1, 2);
  const Pixels p = d.finish();
  EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 40, 50, 60, 255}));
}

TEST(Downscaler, FarLargerSourcesAreSampled) {
  // 1000 rows into 2: every 31st row is taken (at most about 16x16 pixels meet in one).
  Downscaler d({1, 1000}, {1, 2});
  int taken = 0;
  for (int y = 0; y < 1000; ++y) taken += d.wantsRow(y);
  EXPECT_EQ(taken, 33);
  EXPECT_FALSE(d.wantsRow(-1));
  EXPECT_FALSE(d.wantsRow(1000));
  const std::uint8_t px[] = {200, 100, 50, 255};
  for (int y = 0; y < 1000; ++y) d.addRow(y, px, 1);
  EXPECT_EQ(d.finish().rgba, (std::vector<std::uint8_t>{200, 100, 50, 255, 200, 100, 50, 255}));
}

TEST(DrawMode, ParsesTheSetting) {
  EXPECT_EQ(parseImagesSetting("auto"), ImagesSetting::automatic);
  EXPECT_EQ(parseImagesSetting("cells"), ImagesSetting::cells);
  EXPECT_EQ(parseImagesSetting("kitty"), ImagesSetting::kitty);
  EXPECT_EQ(parseImagesSetting("sixel"), ImagesSetting::sixel);
  EXPECT_EQ(parseImagesSetting("off"), ImagesSetting::off);
  EXPECT_EQ(parseImagesSetting("Auto"), std::nullopt);
  EXPECT_EQ(parseImagesSetting(""), std::nullopt);
  EXPECT_EQ(parseImagesSetting("sixels"), std::nullopt);
  for (auto s : {ImagesSetting::automatic, ImagesSetting::cells, ImagesSetting::kitty, ImagesSetting::sixel, ImagesSetting::off})
    EXPECT_EQ(parseImagesSetting(imagesSettingName(s)), s);
}

TerminalEnvironment env(std::string term, std::string program = {}, std::string colorTerm = {}, std::string kittyWindow = {},
                        std::string tmux = {}, std::string sty = {}) {
  return TerminalEnvironment{std::move(term), std::move(program), std::move(colorTerm), std::move(kittyWindow), std::move(tmux),
                             std::move(sty)};
}

TEST(DrawMode, ChosenFromSettingEnvironmentAndAnswers) {
  const TerminalAnswers none{};
  const TerminalAnswers xterm{true, false, {65, 1, 9, 22}};
  const TerminalAnswers xtermSixel{true, false, {64, 1, 2, 4, 6, 9, 15, 22}};
  const TerminalAnswers kittyAnswer{true, true, {62, 52, 4}};
  const TerminalAnswers vt132{true, false, {4, 6}};  // class 4, no sixel attribute
  const TerminalAnswers kittyBeforeDA{false, true, {}};
  const TerminalEnvironment plain = env("xterm-256color");
  const TerminalEnvironment truecolor = env("xterm-256color", "", "truecolor");
  const TerminalEnvironment kitty = env("xterm-kitty", "", "truecolor");
  const TerminalEnvironment kittyWindow = env("xterm-256color", "", "", "1");
  const TerminalEnvironment wezterm = env("xterm-256color", "WezTerm", "truecolor");
  const TerminalEnvironment ghostty = env("xterm-ghostty");
  const TerminalEnvironment tmux = env("tmux-256color", "tmux", "truecolor", "1", "/tmp/tmux-0/default,1,0");
  const TerminalEnvironment screen = env("screen.xterm-256color", "", "", "", "", "123.pts-0.host");
  const TerminalEnvironment screenTerm = env("screen-256color");

  struct Case {
    std::string name;
    ImagesSetting setting;
    TerminalEnvironment env;
    TerminalAnswers answers;
    DrawMode want;
  } cases[] = {
      {"auto, before the answers, even in kitty", ImagesSetting::automatic, kitty, none, DrawMode::cellsDirect},
      {"auto, kitty's answer before the device attributes", ImagesSetting::automatic, plain, kittyBeforeDA, DrawMode::cells256},
      {"auto, xterm answered, 256 colours", ImagesSetting::automatic, plain, xterm, DrawMode::cells256},
      {"auto, xterm answered, COLORTERM truecolor", ImagesSetting::automatic, truecolor, xterm, DrawMode::cellsDirect},
      {"auto, COLORTERM 24bit", ImagesSetting::automatic, env("xterm", "", "24bit"), xterm, DrawMode::cellsDirect},
      {"auto, COLORTERM yes is not 24-bit", ImagesSetting::automatic, env("xterm", "", "yes"), xterm, DrawMode::cells256},
      {"auto, TERM xterm-kitty", ImagesSetting::automatic, kitty, xterm, DrawMode::kitty},
      {"auto, KITTY_WINDOW_ID", ImagesSetting::automatic, kittyWindow, xterm, DrawMode::kitty},
      {"auto, TERM_PROGRAM WezTerm (sixels too: kitty wins)", ImagesSetting::automatic, wezterm, xtermSixel, DrawMode::kitty},
      {"auto, ghostty", ImagesSetting::automatic, ghostty, xterm, DrawMode::kitty},
      {"auto, the terminal answered the kitty query", ImagesSetting::automatic, plain, kittyAnswer, DrawMode::kitty},
      {"auto, device attributes with 4", ImagesSetting::automatic, plain, xtermSixel, DrawMode::sixel},
      {"auto, 4 as the device class is no sixel", ImagesSetting::automatic, plain, vt132, DrawMode::cells256},
      {"auto, tmux with kitty outside", ImagesSetting::automatic, tmux, kittyAnswer, DrawMode::cellsDirect},
      {"auto, screen", ImagesSetting::automatic, screen, xtermSixel, DrawMode::cells256},
      {"auto, TERM screen without STY", ImagesSetting::automatic, screenTerm, xtermSixel, DrawMode::cells256},
      {"cells in kitty", ImagesSetting::cells, kitty, kittyAnswer, DrawMode::cellsDirect},
      {"cells in xterm", ImagesSetting::cells, plain, xtermSixel, DrawMode::cells256},
      {"kitty as asked, before any answer", ImagesSetting::kitty, plain, none, DrawMode::kitty},
      {"sixel as asked, inside tmux", ImagesSetting::sixel, tmux, none, DrawMode::sixel},
      {"off", ImagesSetting::off, kitty, kittyAnswer, DrawMode::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseDrawMode(c.setting, c.env, c.answers), c.want);
  }
}

}  // namespace
}  // namespace quorvan::image
