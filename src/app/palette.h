#pragma once
// The front end's colours, named by what they mark. Every view takes its colours from the
// palette held in the App state; the launch picks it once from the configuration and the
// environment.
#include <optional>
#include <string_view>

#include "term/replies.h"
#include "term/style.h"

namespace quorvan::app {

// Styles of term/style.h; an empty one draws in the terminal's own colours. Each coloured part
// is followed by term::kReset in any palette.
struct Palette {
  std::string_view heading;  // the header row and the titles of a topic and of the help page
  std::string_view label;    // a floor's label
  std::string_view author;   // the author part of a floor's header
  std::string_view pin;      // the mark of a pinned topic
  std::string_view mark;     // the scrollbar's thumb, the dot of an unread message
  std::string_view muted;    // secondary text: meta parts, the status row, the preview, the scrollbar's track
  std::string_view hint;     // the editor's key hints
  std::string_view fresh;    // the "+N" of a list entry: floors added since the user last read it
  // The text a find found, from found to foundEnd, which ends that style alone: reverse video,
  // or underline without colours.
  std::string_view found = term::kReverse;
  std::string_view foundEnd = term::kReverseOff;
  bool operator==(const Palette&) const = default;
};

// Light text on a dark background, the default. Contrast on black in xterm's default colours:
// cyan 10.6 (bold, drawn bright, 16.7), yellow 12.3, green 9.7 (bold, drawn bright, 15.3) and
// grey 5.2 to 1.
inline constexpr Palette kDarkPalette{
    .heading = term::joined<term::kBold, term::fg<term::Colour::cyan>>,
    .label = term::fg<term::Colour::cyan>,
    .author = term::fg<term::Colour::yellow>,
    .pin = term::fg<term::Colour::yellow>,
    .mark = term::fg<term::Colour::green>,
    .muted = term::fgBright<term::Colour::black>,
    .hint = term::kDim,
    .fresh = term::joined<term::kBold, term::fg<term::Colour::green>>,
    .found = term::kReverse,
    .foundEnd = term::kReverseOff,
};

// Dark text on a light background. Contrast on white in xterm's default colours: blue
// (#0000ee) 9.4, bold blue (drawn bright, #5c5cff) 4.7, red (#cd0000) 5.8, magenta
// (#cd00cd) 4.7, green 28 of the 256-colour cube (#008700) 4.7 and grey 240 of the
// 256-colour ramp (#585858) 7.1 to 1. xterm's own green (#00cd00) reaches only 2.0; the
// bright black of the dark palette (#7f7f7f) reaches only 4.0, and faint text fades as far,
// so the hints are grey as well.
inline constexpr Palette kLightPalette{
    .heading = term::joined<term::kBold, term::fg<term::Colour::blue>>,
    .label = term::fg<term::Colour::blue>,
    .author = term::fg<term::Colour::magenta>,
    .pin = term::fg<term::Colour::red>,
    .mark = term::fg<term::Colour::blue>,
    .muted = term::fg256<240>,
    .hint = term::fg256<240>,
    .fresh = term::fg256<28>,
    .found = term::kReverse,
    .foundEnd = term::kReverseOff,
};

// No colour at all (NO_COLOR): bold for the titles, the floor labels and the "+N" of a list
// entry; reverse video for the selection and the key hints stays as in every palette.
inline constexpr Palette kNoColorPalette{
    .heading = term::kBold,
    .label = term::kBold,
    .author = "",
    .pin = "",
    .mark = "",
    .muted = "",
    .hint = "",
    .fresh = term::kBold,
    .found = term::kUnderline,
    .foundEnd = term::kUnderlineOff,
};

// The palette for a light background or not, unless NO_COLOR asks for none: noColor is that
// variable's value (null when it is not set), and any value but the empty one counts.
Palette paletteFor(bool lightBackground, const char* noColor);

// What COLORFGBG (set by rxvt, konsole and others: "fg;bg" or "fg;xpm;bg", colour numbers of
// the 16-colour set) says of the background: light for 7 and 9 to 15, dark for 0 to 6 and 8,
// nothing for a value not set, "default" or anything else.
std::optional<bool> lightFromColorFgBg(const char* value);
// Whether a background colour (as the terminal answers OSC 11) is light: its brightness
// (0.299 R + 0.587 G + 0.114 B) at least half the scale.
bool isLightColour(term::Rgb c);

// The palette at launch, and whether the terminal's answer about its background still decides
// it. In order: NO_COLOR (no colour), the configuration's light_background when set, COLORFGBG
// when it names a background; else the dark palette until the terminal answers.
struct PaletteChoice {
  Palette palette = kDarkPalette;
  bool fromTerminal = false;
  bool operator==(const PaletteChoice&) const = default;
};
PaletteChoice choosePalette(std::optional<bool> configured, const char* noColor, const char* colorFgBg);

}  // namespace quorvan::app
