// A picture in character cells as lines of the frame: each row exactly as wide as the box,
// colours set where they change, a reset at the end; and the terminal's answers as the
// picture layer reads them.
#include <gtest/gtest.h>

#include "app/picture_rows.h"
#include "app/picture_terminal.h"
#include "image/cell_picture.h"
#include "term/layout.h"
#include "term/replies.h"

namespace quorvan::app {
namespace {

// Cells are given row by row, left to right, and the caller must pass cols * rows of them, since
// nothing here checks the count.
image::CellPicture picture(int cols, int rows, image::CellColours colours, std::vector<image::Cell> cells) {
  image::CellPicture p;
  p.box = {cols, rows};
  p.colours = colours;
  p.cells = std::move(cells);
  return p;
}

TEST(PictureRows, ColoursWhereTheyChangeAndAResetAtTheEnd) {
  using image::Cell;
  const image::CellPicture p = picture(3, 2, image::CellColours::direct,
                                       {Cell{U'\u2580', 0xFF0000, 0x0000FF}, Cell{U'\u2584', 0xFF0000, 0x0000FF}, Cell{U' ', -1, -1},
                                        Cell{U'\u2588', 0x00FF00, -1}, Cell{U'\u2588', 0x00FF00, -1}, Cell{U'\u2588', 0x00FF00, -1}});
  const std::vector<std::string> rows = pictureRows(p);
  ASSERT_EQ(rows.size(), 2u);
  // The second cell has the colours of the first, so only its glyph is written. The blank's -1
  // pair becomes 39;49, the terminal's default colours.
  EXPECT_EQ(rows[0], "\x1b[38;2;255;0;0;48;2;0;0;255m\u2580\u2584\x1b[39;49m \x1b[0m");
  // The row before ended in a reset, so this one sets its colours again, once for three equal
  // cells; a background of -1 joins the same sequence as 49.
  EXPECT_EQ(rows[1], "\x1b[38;2;0;255;0;49m\u2588\u2588\u2588\x1b[0m");
}

TEST(PictureRows, IndexedColoursAndExactWidths) {
  std::vector<image::Cell> cells;
  // Neighbouring cells differ in both colours, so no sequence can be shared: i = 0 gives 16 on
  // 231, i = 1 gives 17 on 230. The width check below thus has to hold with escapes between all
  // the glyphs.
  for (int i = 0; i < 40 * 3; ++i) cells.push_back({i % 2 ? U'\u259A' : U' ', 16 + i % 200, 231 - i % 100});
  const image::CellPicture p = picture(40, 3, image::CellColours::indexed256, cells);
  const std::vector<std::string> rows = pictureRows(p);
  ASSERT_EQ(rows.size(), 3u);
  for (const std::string& row : rows) {
    EXPECT_EQ(term::cellWidth(row), 40);
    EXPECT_TRUE(row.ends_with("\x1b[0m"));
  }
  EXPECT_TRUE(rows[0].starts_with("\x1b[38;5;16;48;5;231m "));
}

TEST(PictureTerminal, AnswersAndCellFromTheFacts) {
  term::TerminalFacts facts;
  // With no reply noted yet, the answers are incomplete and the cell size is absent rather than
  // zero.
  EXPECT_EQ(pictureAnswers(facts).complete, false);
  EXPECT_EQ(pictureCell(facts), std::nullopt);

  term::TerminalReply kitty;
  kitty.kind = term::TerminalReply::Kind::kittyGraphics;
  kitty.kittyID = 31;
  kitty.kittyOK = true;
  facts.note(kitty);
  term::TerminalReply cell;
  cell.kind = term::TerminalReply::Kind::cellPixels;
  // The reply names height first, while CellPixels takes width first, so the expected value below
  // is {10, 20}; unequal sides would expose a swap.
  cell.pixels = {.height = 20, .width = 10};
  facts.note(cell);
  term::TerminalReply da;
  da.kind = term::TerminalReply::Kind::deviceAttributes;
  da.attributes = {62, 4, 22};
  facts.note(da);

  const image::TerminalAnswers answers = pictureAnswers(facts);
  EXPECT_TRUE(answers.complete);
  EXPECT_TRUE(answers.kittyGraphics);
  EXPECT_EQ(answers.deviceAttributes, (std::vector<int>{62, 4, 22}));
  EXPECT_EQ(pictureCell(facts), (image::CellPixels{10, 20}));
}

}  // namespace
}  // namespace quorvan::app
