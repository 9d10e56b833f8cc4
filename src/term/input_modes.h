#pragma once
// Modes that change what the terminal sends: mouse reports and bracketed paste. What is
// switched on is switched off again on every way out (the editor's guard, the terminal guard).
#include "term/sequence.h"

namespace quorvan::term {

// Mouse reports of presses and releases (1000) and of motion with a button held (1002), in the
// SGR form (1006: ESC "[<" button ";" column ";" row, "M" pressed or "m" released), which has
// no limit on the column. Off in the reverse order.
inline constexpr auto kMouseOn = setMode<1000> + setMode<1002> + setMode<1006>;
inline constexpr auto kMouseOff = resetMode<1006> + resetMode<1002> + resetMode<1000>;

// Pasted text comes between ESC "[200~" and ESC "[201~", so that a line break in it is text.
inline constexpr auto kBracketedPasteOn = setMode<2004>;
inline constexpr auto kBracketedPasteOff = resetMode<2004>;

}  // namespace quorvan::term
