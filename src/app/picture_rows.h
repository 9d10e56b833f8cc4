#pragma once
// A picture drawn in character cells, as lines the frame places like any other: each row
// exactly as many cells wide as the picture's box, its colours as SGR sequences from term/,
// ended by a reset.
#include <string>
#include <vector>

#include "image/cell_picture.h"

namespace quorvan::app {

std::vector<std::string> pictureRows(const image::CellPicture& picture);

}  // namespace quorvan::app
