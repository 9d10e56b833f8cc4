#pragma once
// What the picture layer needs from the terminal's answers (term::TerminalFacts): whether they
// are all in, kitty graphics, the device attributes, and the cell's size in pixels.
#include <optional>

#include "image/draw_mode.h"
#include "image/picture_box.h"
#include "term/terminal_facts.h"

namespace quorvan::app {

image::TerminalAnswers pictureAnswers(const term::TerminalFacts& facts);
std::optional<image::CellPixels> pictureCell(const term::TerminalFacts& facts);

}  // namespace quorvan::app
