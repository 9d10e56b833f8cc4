#pragma once
// The screen and the cursor: where the cursor stands and whether it shows, erasing, the
// alternate screen, scrolling a band of rows, and synchronized output (a terminal that knows
// it shows what is written between its begin and its end at once; others ignore both).
// Rows and columns are 1-based.
#include <string>

#include "term/sequence.h"

namespace quorvan::term {

inline constexpr auto kShowCursor = setMode<25>;
inline constexpr auto kHideCursor = resetMode<25>;
inline constexpr auto kCursorHome = csi<'H'>;
// The cursor position sequence of a row and a column.
std::string cursorTo(int row, int col);

inline constexpr auto kClearScreen = csi<'J', 2>;   // the whole screen, the cursor stays
inline constexpr auto kEraseToLineEnd = csi<'K'>;   // from the cursor to the end of its row
inline constexpr auto kEraseLine = csi<'K', 2>;     // the cursor's whole row

inline constexpr auto kAlternateScreen = setMode<1049>;  // switched to, the normal one saved
inline constexpr auto kNormalScreen = resetMode<1049>;   // back, as it was

inline constexpr auto kSyncBegin = setMode<2026>;
inline constexpr auto kSyncEnd = resetMode<2026>;

// Scrolling keeps to the rows from top to bottom (the scroll region) until it is reset to the
// whole screen; both move the cursor home.
std::string scrollRegion(int top, int bottom);
inline constexpr auto kResetScrollRegion = csi<'r'>;
// Within the scroll region: n blank rows inserted at the cursor's row (the rows below move
// down, the last ones leave the region) or n rows deleted there (the rows below move up,
// blank rows come in at the bottom); and the whole region scrolled up (its content moves up,
// blank rows at the bottom) or down by n rows.
std::string insertLines(int n);
std::string deleteLines(int n);
std::string scrollUp(int n);
std::string scrollDown(int n);

}  // namespace quorvan::term
