#pragma once
// Pictures as terminal sequences: the kitty graphics protocol (an APC string per command, the
// payload in base64 cut into chunks) and sixels (a DCS string). What goes inside (the pixels,
// the sixel data) is made elsewhere; these only frame it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::term {

// The standard base64 alphabet, with padding.
std::string base64(std::string_view bytes);

// Base64 bytes of a payload per kitty command at most (a multiple of 4, so that every chunk but
// the last is whole base64).
inline constexpr std::size_t kKittyChunk = 4096;

// One kitty graphics command: ESC "_G" control [";" payload] ESC "\", control being its keys
// ("a=T,f=100,i=7"). The payload goes in base64; one longer than a chunk is sent as several
// commands, the first with the control keys and "m=1", the others with "m=1" and the last with
// "m=0" (a quiet key "q=" of the control is repeated on each, so that no chunk is answered).
// A command without payload has no ";".
std::string kittyCommand(std::string_view control, std::string_view payload = {});

// A picture's pixels for the terminal to keep under an id: 24-bit RGB (f=24) or 32-bit RGBA
// (f=32), width x height, deflated with zlib (o=z).
struct KittyImage {
  int id = 0;  // 1 and up; the caller's to choose and to delete
  int width = 0;
  int height = 0;
  bool alpha = false;
};
// Transmits the deflated pixels (a=t), quietly (q=2: the terminal answers nothing, so nothing
// comes back among the keys). Nothing shows until the picture is placed.
std::string kittyTransmit(const KittyImage& image, std::string_view deflated);

// The part of a picture to show, in its pixels (x=, y=, w=, h=): a picture cut at the edge of
// the content area.
struct KittyCrop {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Places picture id at the cursor, scaled into cols x rows cells (a=p, c=, r=), as placement
// placement of it (p=, 1 and up), leaving the cursor where it was (C=1), quietly. Placing the
// same placement again moves it.
std::string kittyPlace(int id, int placement, int cols, int rows, std::optional<KittyCrop> crop = std::nullopt);
// Takes one placement of a picture off the screen (a=d, d=i with p=); the terminal keeps the
// pixels for the next placement.
std::string kittyDeletePlacement(int id, int placement);
// Takes every placement of a picture off the screen and lets the terminal free its pixels
// (a=d, d=I).
std::string kittyDeleteImage(int id);

// A sixel picture: ESC "P0;" background ";0q", the sixel data (from the colour definitions to
// the last band, no string terminator in it), ESC "\". With a transparent background the
// pixels left at 0 keep what the screen showed; otherwise they take the background colour.
std::string sixelImage(std::string_view data, bool transparentBackground = true);

}  // namespace quorvan::term
