// The choice of the front end's palette (app/palette.h).
#include "app/palette.h"

#include <charconv>
#include <string_view>

namespace quorvan::app {

Palette paletteFor(bool lightBackground, const char* noColor) {
  if (noColor != nullptr && *noColor != '\0') return kNoColorPalette;
  return lightBackground ? kLightPalette : kDarkPalette;
}

std::optional<bool> lightFromColorFgBg(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view v(value);
  // The last field is the background in both forms: "15;0" and "15;default;0" each give "0".
  const std::size_t semi = v.rfind(';');
  if (semi == std::string_view::npos) return std::nullopt;
  const std::string_view bg = v.substr(semi + 1);
  int n = 0;
  const auto [end, ec] = std::from_chars(bg.data(), bg.data() + bg.size(), n);
  // The number must fill the whole field: "7x" stops before its end and "default" yields no
  // number, so both say nothing.
  if (bg.empty() || ec != std::errc() || end != bg.data() + bg.size() || n < 0 || n > 15) return std::nullopt;
  return n == 7 || n >= 9;
}

// Integer sums scaled by 1000 avoid rounding: a grey of 128 gives 128000 and is light, one of 127
// gives 127000 and is dark.
bool isLightColour(term::Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b >= 1000 * 128; }

PaletteChoice choosePalette(std::optional<bool> configured, const char* noColor, const char* colorFgBg) {
  // Tested before configured, so NO_COLOR wins over it.
  if (noColor != nullptr && *noColor != '\0') return {kNoColorPalette, false};
  if (configured) return {paletteFor(*configured, noColor), false};
  if (const std::optional<bool> light = lightFromColorFgBg(colorFgBg)) return {paletteFor(*light, noColor), false};
  return {kDarkPalette, true};
}

}  // namespace quorvan::app
