#pragma once
// A small terminal in memory that replays the bytes a program writes: the cursor position, the
// erases, scroll regions with inserted and deleted lines and scrolling, SGR attributes, OSC 8
// hyperlinks, and characters one or two cells wide (writing over half of a wide character blanks
// the other half, as terminals do). Tests compare what two byte streams leave on the screen.
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::testing {

struct ModelCell {
  std::string glyph = " ";  // empty: the right half of a wide character
  int width = 1;
  bool bold = false, dim = false, underline = false, reverse = false;
  int fg = -1;  // -1 default, 0-255
  std::string link;
  bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
 public:
  TerminalModel(int cols, int rows);
  void feed(std::string_view bytes);

  const ModelCell& at(int row, int col) const { return grid_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]; }
  // The characters of a row (0-based), the right halves of wide characters left out.
  std::string text(int row) const;
  std::string screenText() const;  // every row, each followed by a line feed
  // Whether text stands on a row in cells that all carry the hyperlink target.
  bool linked(std::string_view text, std::string_view target) const;
  const std::vector<std::vector<ModelCell>>& grid() const { return grid_; }
  int clears() const { return clears_; }  // erases of the whole screen seen

 private:
  void put(std::string_view glyph, int width);
  void csi(std::string_view params, char final);
  void sgr(std::string_view params);
  void blankCell(int row, int col);
  void eraseRange(int row, int from, int to);
  void scrollRegionUp(int top, int n);
  void scrollRegionDown(int top, int n);

  int cols_, rows_;
  std::vector<std::vector<ModelCell>> grid_;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  int top_ = 0, bottom_;
  ModelCell pen_;  // attributes and link for what is written next
  int clears_ = 0;
};

}  // namespace quorvan::testing
