#pragma once
// How text looks: the select-graphic-rendition sequences the views draw with. Each is a
// constant (term/sequence.h); a style that takes two joins them (joined<kBold, fg<cyan>>). A
// coloured or styled part of a line ends with kReset.
#include "term/sequence.h"

namespace quorvan::term {

inline constexpr auto kReset = csi<'m', 0>;
inline constexpr auto kBold = csi<'m', 1>;
inline constexpr auto kDim = csi<'m', 2>;
inline constexpr auto kUnderline = csi<'m', 4>;
inline constexpr auto kReverse = csi<'m', 7>;
// The ends of underline and reverse video alone, which leave colours and bold as they are.
inline constexpr auto kUnderlineOff = csi<'m', 24>;
inline constexpr auto kReverseOff = csi<'m', 27>;

// The eight colours of the terminal's own set, in their order there.
enum class Colour { black, red, green, yellow, blue, magenta, cyan, white };

// The foreground in one of the eight colours, in its bright form (bright black is the grey
// most terminals have), and in one of the 256-colour set (16-231 the colour cube, 232-255 the
// grey ramp).
template <Colour C>
inline constexpr auto fg = csi<'m', 30 + static_cast<int>(C)>;
template <Colour C>
inline constexpr auto fgBright = csi<'m', 90 + static_cast<int>(C)>;
template <int Index>
  requires(Index >= 0 && Index <= 255)
inline constexpr auto fg256 = csi<'m', 38, 5, Index>;

}  // namespace quorvan::term
