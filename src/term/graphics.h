#pragma once
// Pictures as terminal sequences: the kitty graphics protocol (an APC string per command, the
// payload in base64 cut into chunks) and sixels (a DCS string). What goes inside (the pixels,
// the sixel data) is made elsewhere; these only frame it.
#include <cstddef>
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

// A sixel picture: ESC "P0;" background ";0q", the sixel data (from the colour definitions to
// the last band, no string terminator in it), ESC "\". With a transparent background the
// pixels left at 0 keep what the screen showed; otherwise they take the background colour.
std::string sixelImage(std::string_view data, bool transparentBackground = true);

}  // namespace quorvan::term
