// Cursor and scrolling sequences of numbers known at run time.
#include "term/screen_control.h"

namespace quorvan::term {

std::string cursorTo(int row, int col) { return csiText({row, col}, 'H'); }
std::string scrollRegion(int top, int bottom) { return csiText({top, bottom}, 'r'); }
std::string insertLines(int n) { return csiText({n}, 'L'); }
std::string deleteLines(int n) { return csiText({n}, 'M'); }
std::string scrollUp(int n) { return csiText({n}, 'S'); }
std::string scrollDown(int n) { return csiText({n}, 'T'); }

}  // namespace quorvan::term
