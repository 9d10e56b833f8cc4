// The terminal's answers as the picture layer reads them.
#include "app/picture_terminal.h"

namespace quorvan::app {

image::TerminalAnswers pictureAnswers(const term::TerminalFacts& facts) {
  return {facts.deviceAttributesSeen, facts.kittyGraphics, facts.deviceAttributes};
}

std::optional<image::CellPixels> pictureCell(const term::TerminalFacts& facts) {
  if (!facts.cellPixels) return std::nullopt;
  return image::CellPixels{facts.cellPixels->width, facts.cellPixels->height};
}

}  // namespace quorvan::app
