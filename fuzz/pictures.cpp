// Fuzz target: the picture decoders behind the layer's own interface. The first byte chooses
// the way of drawing and the width, the second the rows and the cell, the rest is the picture.
// Besides not crashing or leaking: the header and the decode agree on a refusal; a decode gives
// exactly the size fitWithin promises; what is drawn fits its box (cells of one cell each, in
// colours of the set, rows exactly as wide as the box; sixel data of printable ASCII; kitty
// pixels that inflate to the picture's size).
#include <zlib.h>

#include <string>
#include <vector>

#include "app/picture_rows.h"
#include "image/decode.h"
#include "image/render.h"
#include "oracle.h"
#include "targets.h"
#include "term/layout.h"

namespace quorvan::fuzz {

namespace {

using namespace image;

void checkDecode(std::string_view bytes, Dimensions box) {
  const PictureResult<PictureHeader> header = readHeader(bytes);
  const PictureResult<Decoded> decoded = decodePicture(bytes, box);
  if (!header) {
    check(!decoded && decoded.error().fault == header.error().fault, "a picture refused by its header is refused by the decode");
    return;
  }
  if (!decoded) return;
  const Dimensions want = fitWithin(header->size, box);
  check(decoded->pixels.size == want, "a decode gives the size fitWithin promises");
  check(decoded->pixels.rgba.size() == static_cast<std::size_t>(want.area()) * 4, "a decode gives four bytes a pixel");
  check(decoded->decodedAt.width >= want.width && decoded->decodedAt.height >= want.height, "the decoder decodes at least the result");
  check(decoded->header == *header, "the decode read the same header");
}

void checkCells(const CellPicture& cells) {
  check(cells.cells.size() == static_cast<std::size_t>(cells.box.cols) * cells.box.rows, "a cell for every place of the box");
  for (const Cell& c : cells.cells) {
    check(c.symbol == U' ' || (c.symbol >= 0x2580 && c.symbol <= 0x259F), "cells hold block elements or spaces");
    for (std::int32_t colour : {c.fg, c.bg}) {
      if (cells.colours == CellColours::indexed256)
        check(colour == -1 || (colour >= 16 && colour <= 255), "indexed colours from the cube and the grey ramp");
      else
        check(colour >= -1 && colour <= 0xFFFFFF, "direct colours of 24 bits");
    }
  }
  for (const std::string& row : app::pictureRows(cells)) check(term::cellWidth(row) == cells.box.cols, "rows exactly as wide as the box");
}

void checkKitty(const KittyPicture& k) {
  const std::size_t size = static_cast<std::size_t>(k.size.area()) * (k.alpha ? 4 : 3);
  std::string raw(size + 1, '\0');
  uLongf length = static_cast<uLongf>(raw.size());
  check(uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, reinterpret_cast<const Bytef*>(k.deflated.data()),
                   static_cast<uLong>(k.deflated.size())) == Z_OK && length == size,
        "kitty pixels inflate to the picture's size");
}

}  // namespace

int pictures(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr DrawMode modes[] = {DrawMode::cells256, DrawMode::cellsDirect, DrawMode::sixel, DrawMode::kitty};
  static constexpr std::optional<CellPixels> cells[] = {std::nullopt, CellPixels{8, 16}, CellPixels{10, 20}, CellPixels{7, 15}};
  const RenderRequest request{modes[data[0] & 3], 1 + (data[0] >> 2 & 15) * 4, 1 + (data[1] & 7), cells[data[1] >> 3 & 3]};
  const std::string_view bytes = text(data + 2, size - 2);

  checkDecode(bytes, boxPixels({request.maxCols, request.maxRows}, request.mode, request.cell));
  const PictureResult<Rendered> drawn = renderPicture(bytes, request);
  if (!drawn) {
    check(!reasonText(drawn.error().fault).empty(), "every refusal has a reason to show");
    return 0;
  }
  check(drawn->box.cols >= 1 && drawn->box.cols <= request.maxCols && drawn->box.rows >= 1 && drawn->box.rows <= request.maxRows,
        "the box fits the width and the rows");
  if (const auto* c = std::get_if<CellPicture>(&drawn->content)) checkCells(*c);
  if (const auto* s = std::get_if<SixelPicture>(&drawn->content))
    for (char ch : s->data) check(ch >= 0x20 && ch < 0x7F, "sixel data is printable ASCII");
  if (const auto* k = std::get_if<KittyPicture>(&drawn->content)) checkKitty(*k);
  return 0;
}

}  // namespace quorvan::fuzz
