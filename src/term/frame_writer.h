#pragma once
// Frames written as what changed since the last one. The writer keeps the cells of the frame it
// last wrote; the next frame writes only the cells that differ, and when the content moved by
// whole rows (a scroll), it moves the rows with the terminal's own line insertion and deletion
// inside a scroll region and then draws what came into view. A whole frame (the first one, after
// a resize, after the terminal was lent to another program, on request) clears the screen and
// draws every row. What others draw over the screen between frames (an overlay, pictures) is told
// with forgetRows, and those rows are drawn whole next time.
//
// A frame is given as its rows, top to bottom, each the text of one row as a view draws it:
// characters, SGR styles, OSC 8 hyperlinks, and an erase to the end of the row. The bytes
// returned leave the terminal in the default style with no hyperlink open; the caller writes them
// in one write, inside synchronized output.
#include <string>
#include <string_view>
#include <vector>

#include "term/screen_cells.h"

namespace quorvan::term {

class FrameWriter {
 public:
  // The screen cleared and every row drawn: the cursor home, the clear, then each row after
  // the cursor position of its first column.
  std::string whole(const std::vector<std::string>& rows, int width);
  // The changes from the frame last written to this one (nothing for the same frame); a whole
  // frame when there is no last frame or its size differs.
  std::string update(const std::vector<std::string>& rows, int width);
  // The next frame is a whole one.
  void forget();
  // Rows first to last (1-based, inclusive) were drawn over by someone else.
  void forgetRows(int first, int last);
  bool hasFrame() const { return !shown_.empty(); }
  // Whether the last whole() or update() cleared the screen and drew every row.
  bool wroteWhole() const { return wroteWhole_; }

  // The bytes of a whole frame of these rows, without keeping anything.
  static std::string wholeText(const std::vector<std::string>& rows);

 private:
  std::vector<CellRow> shown_;  // an empty row: not known, drawn whole next time
  int width_ = 0;
  bool wroteWhole_ = false;
};

}  // namespace quorvan::term
