// The frame differ, against a terminal model that replays the bytes it writes: whatever the
// change, the screen after the first frame and the update is the screen a whole frame of the new
// rows draws, and the update writes only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "term/frame_writer.h"
#include "term/hyperlink.h"
#include "term/layout.h"
#include "term/screen_control.h"
#include "term/style.h"
#include "support/printable.h"
#include "support/terminal_model.h"

namespace quorvan::term {
namespace {

using quorvan::testing::printable;
using quorvan::testing::TerminalModel;
using Rows = std::vector<std::string>;

constexpr int kW = 24;
constexpr int kH = 14;

// A row as the views draw one: text padded to the width, then the erase to the end.
std::string row(std::string_view text) { return padRunes(text, kW) + std::string(kEraseToLineEnd); }

std::string link(std::string_view target, std::string_view text) {
  std::string out;
  appendLink(out, target, text);
  return out;
}

std::string styled(std::string_view style, std::string_view text) {
  return std::string(style) + std::string(text) + std::string(kReset);
}

// A scrolled view: content lines from first, and a one-column scrollbar at the thumb row.
Rows scrolled(int first, int thumb) {
  Rows r{row(styled(kBold, " header"))};
  for (int i = 0; i < kH - 2; ++i) {
    const std::string bar = i == thumb ? styled(fg<Colour::green>, "█") : styled(fgBright<Colour::black>, "│");
    r.push_back(padRunes("第 " + std::to_string(first + i) + " 行 内容", kW - 2) + bar + std::string(kEraseToLineEnd));
  }
  r.push_back(row(styled(kReverse, " keys")));
  return r;
}

// A list: a header, entries, blank rows to the status and key rows at the bottom.
Rows base() {
  Rows r{row(styled(joined<kBold, fg<Colour::cyan>>, " quorvan · 全部")),
         row(styled(kReverse, "> 第一个主题 标题")),
         row("  第二个主题 标题"),
         row("  see " + link("https://a.test/t/1", "链接文字 here") + " end"),
         row("  ab中d 😀 e\u0301")};
  while (r.size() < kH - 2) r.push_back(row(""));
  r.push_back(row(styled(fgBright<Colour::black>, " 状态 1/5")));
  r.push_back(row(styled(kReverse, " j/k 选择")));
  return r;
}

Rows with(Rows r, std::size_t i, std::string text) {
  r[i] = std::move(text);
  return r;
}

struct FrameCase {
  std::string name;
  Rows before;
  Rows after;
  double maxShare;  // of the bytes of a whole frame of after
  std::vector<std::string> contains;
  std::vector<std::string> lacks;
};

std::vector<FrameCase> frameCases() {
  const Rows b = base();
  return {
      {"identical frame", b, b, 0.0, {}, {}},
      {"one changed row", b, with(b, 5, row("  新的一行")), 0.2, {"新的一行"}, {"主题"}},
      {"selection moved", b,
       with(with(b, 1, row("  第一个主题 标题")), 2, row(styled(kReverse, "> 第二个主题 标题"))), 0.4, {}, {"quorvan"}},
      {"cells within a row of wide characters", b, with(b, 2, row("  第二个帖子 标题")), 0.2, {"帖子"}, {"第二个", "标题"}},
      {"narrow over half a wide character", b, with(b, 4, row("  abX中 😀 e\u0301")), 0.2, {"X中"}, {"😀"}},
      {"wide over narrow", b, with(b, 4, row("  a中cd 😀 e\u0301")), 0.2, {"中"}, {"😀"}},
      {"combining mark changed", b, with(b, 4, row("  ab中d 😀 e\u0300")), 0.2, {"e\u0300"}, {"中"}},
      {"text inside a hyperlink", b, with(b, 3, row("  see " + link("https://a.test/t/1", "链接文本 here") + " end")), 0.25,
       {linkOpen("https://a.test/t/1") + "本", std::string(kLinkClose)}, {"链接", "see"}},
      {"hyperlink target alone", b, with(b, 3, row("  see " + link("https://a.test/t/2", "链接文字 here") + " end")), 0.3,
       {linkOpen("https://a.test/t/2")}, {"see"}},
      {"hyperlink ends earlier", b,
       with(b, 3, row("  see " + link("https://a.test/t/1", "链接文字") + " here end")), 0.25, {}, {"see"}},
      {"style within a row", b, with(b, 2, row("  第二个" + styled(kUnderline, "主题") + " 标题")), 0.2, {std::string(kUnderline)},
       {"第二个"}},
      {"row emptied", b, with(b, 2, row("")), 0.1, {}, {"第二个"}},
      {"scroll up by 1", scrolled(1, 0), scrolled(2, 0), 0.35, {deleteLines(1)}, {"第 3 行", "第 9 行"}},
      {"scroll up by 3", scrolled(1, 0), scrolled(4, 2), 0.5, {deleteLines(3)}, {"第 5 行", "第 9 行"}},
      {"scroll down by 2", scrolled(5, 3), scrolled(3, 1), 0.45, {insertLines(2)}, {"第 6 行", "第 9 行"}},
      {"scroll with a changed row among the moved", scrolled(1, 0),
       with(scrolled(3, 1), 3, padRunes("改了", kW - 2) + styled(fgBright<Colour::black>, "│") + std::string(kEraseToLineEnd)), 0.5,
       {deleteLines(2), "改了"}, {"第 4 行"}},
      {"everything changed", b, scrolled(1, 0), 1.2, {}, {}},
  };
}

TEST(FrameWriter, UpdatesDrawTheNewFrame) {
  for (const FrameCase& c : frameCases()) {
    SCOPED_TRACE(c.name);
    FrameWriter w;
    TerminalModel screen(kW, kH);
    screen.feed(w.update(c.before, kW));
    ASSERT_EQ(screen.clears(), 1);
    const std::string bytes = w.update(c.after, kW);
    screen.feed(bytes);
    TerminalModel fresh(kW, kH);
    fresh.feed(FrameWriter::wholeText(c.after));
    EXPECT_EQ(screen.screenText(), fresh.screenText());
    EXPECT_TRUE(screen.grid() == fresh.grid());
    EXPECT_EQ(screen.clears(), 1) << "no clear of the screen for an update";
    EXPECT_LE(static_cast<double>(bytes.size()), c.maxShare * static_cast<double>(FrameWriter::wholeText(c.after).size()))
        << bytes.size();
    for (const std::string& s : c.contains) EXPECT_NE(bytes.find(s), std::string::npos) << printable(s) << " in " << printable(bytes);
    for (const std::string& s : c.lacks) EXPECT_EQ(bytes.find(s), std::string::npos) << s;
    // The terminal is left in the default style with no hyperlink open.
    if (!bytes.empty()) {
      screen.feed("Z");
      EXPECT_TRUE(std::ranges::any_of(screen.grid(), [](const auto& r) {
        return std::ranges::any_of(r, [](const auto& cell) { return cell.glyph == "Z" && cell.link.empty() && !cell.bold && !cell.reverse && cell.fg == -1; });
      }));
    }
  }
}

TEST(FrameWriter, EveryPairOfCases) {
  // Any frame after any other: the screen always ends as the whole frame draws it.
  std::vector<Rows> frames;
  for (const FrameCase& c : frameCases()) {
    frames.push_back(c.before);
    frames.push_back(c.after);
  }
  FrameWriter w;
  TerminalModel screen(kW, kH);
  for (const Rows& a : frames) {
    for (const Rows& b : frames) {
      screen.feed(w.update(a, kW));
      screen.feed(w.update(b, kW));
      TerminalModel fresh(kW, kH);
      fresh.feed(FrameWriter::wholeText(b));
      ASSERT_TRUE(screen.grid() == fresh.grid()) << screen.screenText() << "\n" << fresh.screenText();
    }
  }
  EXPECT_EQ(screen.clears(), 1);
}

TEST(FrameWriter, ResizeDrawsTheWholeFrame) {
  FrameWriter w;
  w.update(base(), kW);
  Rows wider;
  for (const std::string& r : base()) wider.push_back(r);
  const std::string bytes = w.update(wider, kW + 6);
  EXPECT_TRUE(bytes.starts_with(std::string(kCursorHome) + std::string(kClearScreen)));
  TerminalModel screen(kW + 6, kH);
  screen.feed("garbage everywhere");
  screen.feed(bytes);
  TerminalModel fresh(kW + 6, kH);
  fresh.feed(FrameWriter::wholeText(wider));
  EXPECT_TRUE(screen.grid() == fresh.grid());
  // A frame of another height is whole too.
  Rows taller = base();
  taller.push_back(row("more"));
  EXPECT_TRUE(w.update(taller, kW + 6).starts_with(std::string(kCursorHome) + std::string(kClearScreen)));
}

TEST(FrameWriter, ForgetDrawsWholeAndForgottenRowsAreRedrawn) {
  FrameWriter w;
  TerminalModel screen(kW, kH);
  screen.feed(w.update(base(), kW));
  // Something else draws over rows 6 and 7 (an overlay); the same frame again puts them back.
  screen.feed(cursorTo(6, 1) + "OVERLAY ROW SIX" + cursorTo(7, 3) + std::string(kReverse) + "seven" + std::string(kReset));
  w.forgetRows(6, 7);
  const std::string bytes = w.update(base(), kW);
  EXPECT_EQ(bytes.find(std::string(kClearScreen)), std::string::npos);
  EXPECT_EQ(bytes.find("主题"), std::string::npos) << "rows not drawn over stay";
  screen.feed(bytes);
  TerminalModel fresh(kW, kH);
  fresh.feed(FrameWriter::wholeText(base()));
  EXPECT_TRUE(screen.grid() == fresh.grid()) << screen.screenText();

  w.forget();
  EXPECT_EQ(w.update(base(), kW), FrameWriter::wholeText(base()));
  EXPECT_TRUE(w.update(base(), kW).empty());
}

TEST(ScreenCells, RowsReadAsTheTerminalDrawsThem) {
  const CellRow cells = rowCells(styled(kBold, "a中") + link("u", "b") + "e\u0301" + std::string(kEraseToLineEnd), 8);
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_EQ(cells[0], (Cell{"a", 1, std::string(kBold), ""}));
  EXPECT_EQ(cells[1], (Cell{"中", 2, std::string(kBold), ""}));
  EXPECT_EQ(cells[2], (Cell{"", 0, std::string(kBold), ""}));
  EXPECT_EQ(cells[3], (Cell{"b", 1, "", "u"}));
  EXPECT_EQ(cells[4], (Cell{"e\u0301", 1, "", ""}));
  EXPECT_TRUE(cells[5].blank() && cells[7].blank());
  // What does not fit is left out; a wide character never hangs over the edge.
  const CellRow clipped = rowCells("abc中", 4);
  EXPECT_EQ(clipped[2].glyph, "c");
  EXPECT_TRUE(clipped[3].blank());
}

}  // namespace
}  // namespace quorvan::term
