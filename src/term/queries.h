#pragma once
// Questions to the terminal. Their answers come back as input, whenever the terminal sends
// them, and the input decoder hands them over as replies (term/replies.h); nothing waits for
// one. The start-up burst asks all of them at once and ends in the device-attributes request,
// which every terminal answers: once that answer is in, the others that will come have come.
#include <string>

#include "term/sequence.h"

namespace quorvan::term {

// The background colour (OSC 11): answered with OSC "11;rgb:" and the colour.
inline constexpr auto kQueryBackground = kOSC + Sequence("11;?") + kST;
// The size of a character cell (CSI 16 t) and of the window's text area (CSI 14 t) in pixels:
// answered with CSI "6;" height ";" width "t" and CSI "4;" height ";" width "t".
inline constexpr auto kQueryCellPixels = csi<'t', 16>;
inline constexpr auto kQueryWindowPixels = csi<'t', 14>;
// The primary device attributes (DA1): answered with CSI "?" attributes "c" (4 among them: sixels).
inline constexpr auto kQueryDeviceAttributes = csi<'c'>;

// The id of the kitty graphics query: its answer (APC "Gi=31;OK" ST) carries it.
inline constexpr int kKittyQueryID = 31;
// Whether the terminal takes kitty graphics: a one-pixel picture sent to be checked, not kept
// (a=q), which such a terminal answers and any other ignores.
std::string kittyGraphicsQuery();

// Every question, written once before the first frame: background, cell and window pixels,
// kitty graphics, then the device attributes.
std::string startupQueries();

}  // namespace quorvan::term
