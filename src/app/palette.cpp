// The choice of the front end's palette (app/palette.h).
#include "app/palette.h"

namespace quorvan::app {

Palette paletteFor(bool lightBackground, const char* noColor) {
  if (noColor != nullptr && *noColor != '\0') return kNoColorPalette;
  return lightBackground ? kLightPalette : kDarkPalette;
}

}  // namespace quorvan::app
