// The choice of how to draw pictures.
#include "image/draw_mode.h"

#include <algorithm>

#include "core/ascii_case.h"

namespace quorvan::image {

namespace {

// Picks one drawing mode from the setting, the environment and the terminal's answers. A setting
// that names a mode is final, with cells still taking their colour depth from the environment. The
// automatic one passes through ordered tests, where the first match wins and character cells are
// the fallback.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool insideMultiplexer(const TerminalEnvironment& env) {
  return !env.tmux.empty() || !env.sty.empty() || env.term.starts_with("tmux") || env.term.starts_with("screen");
}

bool kittyByName(const TerminalEnvironment& env) {
  // Matching ignores case; TERM may hold the name anywhere, as in "xterm-kitty", while the program
  // name must match whole.
  const std::string term = lowerASCII(env.term);
  const std::string program = lowerASCII(env.termProgram);
  return !env.kittyWindowID.empty() || contains(term, "kitty") || contains(term, "ghostty") || program == "wezterm" ||
         program == "ghostty";
}

// Attribute 4 (sixel graphics) after the device class.
bool sixelAttribute(const std::vector<int>& attributes) {
  // The size test keeps begin() + 1 valid on an empty list; {4} alone does not match, {62, 4}
  // does.
  return attributes.size() > 1 && std::find(attributes.begin() + 1, attributes.end(), 4) != attributes.end();
}

DrawMode cellsFor(const TerminalEnvironment& env) {
  const std::string colorTerm = lowerASCII(env.colorTerm);
  return colorTerm == "truecolor" || colorTerm == "24bit" ? DrawMode::cellsDirect : DrawMode::cells256;
}

}  // namespace

std::optional<ImagesSetting> parseImagesSetting(std::string_view text) {
  // Compares with imagesSettingName, case-sensitively; a new setting must join this list too or it
  // never parses.
  for (ImagesSetting s : {ImagesSetting::automatic, ImagesSetting::cells, ImagesSetting::kitty, ImagesSetting::sixel, ImagesSetting::off})
    if (text == imagesSettingName(s)) return s;
  return std::nullopt;
}

std::string_view imagesSettingName(ImagesSetting setting) {
  switch (setting) {
    case ImagesSetting::automatic: return "auto";
    case ImagesSetting::cells: return "cells";
    case ImagesSetting::kitty: return "kitty";
    case ImagesSetting::sixel: return "sixel";
    case ImagesSetting::off: return "off";
  }
  return "auto";
}

DrawMode chooseDrawMode(ImagesSetting setting, const TerminalEnvironment& env, const TerminalAnswers& answers) {
  switch (setting) {
    case ImagesSetting::off: return DrawMode::off;
    case ImagesSetting::kitty: return DrawMode::kitty;
    case ImagesSetting::sixel: return DrawMode::sixel;
    case ImagesSetting::cells: return cellsFor(env);
    case ImagesSetting::automatic: break;
  }
  // Comes before the name test, so a multiplexer wins even when KITTY_WINDOW_ID is set.
  if (insideMultiplexer(env) || !answers.complete) return cellsFor(env);
  // A terminal offering both kitty graphics and sixels gets kitty.
  if (kittyByName(env) || answers.kittyGraphics) return DrawMode::kitty;
  if (sixelAttribute(answers.deviceAttributes)) return DrawMode::sixel;
  return cellsFor(env);
}

}  // namespace quorvan::image
