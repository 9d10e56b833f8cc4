#pragma once
// How pictures are drawn: chosen once per run from the configuration, the environment the
// client was started in and the terminal's answers to its start-up questions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::image {

enum class DrawMode {
  off,
  cells256,     // character cells in the 256-colour set
  cellsDirect,  // character cells in 24-bit colour
  sixel,
  kitty,        // the kitty graphics protocol
};

// The configuration's "images": "auto" (the default), "cells", "kitty", "sixel", "off".
enum class ImagesSetting { automatic, cells, kitty, sixel, off };
std::optional<ImagesSetting> parseImagesSetting(std::string_view text);
std::string_view imagesSettingName(ImagesSetting setting);

// The variables read at launch.
struct TerminalEnvironment {
  std::string term;           // TERM
  std::string termProgram;    // TERM_PROGRAM
  std::string colorTerm;      // COLORTERM
  std::string kittyWindowID;  // KITTY_WINDOW_ID
  std::string tmux;           // TMUX
  std::string sty;            // STY (screen)
};

// What the terminal said to the start-up questions so far.
struct TerminalAnswers {
  bool complete = false;           // the device attributes came, and every answer before them
  bool kittyGraphics = false;      // the kitty graphics query was answered OK
  std::vector<int> deviceAttributes;  // the primary device attributes: class, then attributes
};

// The way to draw. "auto": in tmux or screen, character cells; until the answers are complete,
// character cells; then kitty where the terminal is kitty-compatible (TERM, TERM_PROGRAM,
// KITTY_WINDOW_ID, or its answer to the kitty query), sixels where the device attributes
// include 4, else character cells, in 24-bit colour where COLORTERM says so. "cells" draws
// cells in the colours auto would use; "kitty" and "sixel" are used as asked.
DrawMode chooseDrawMode(ImagesSetting setting, const TerminalEnvironment& env, const TerminalAnswers& answers);

}  // namespace quorvan::image
