// Sixels through libchafa, printed without the DCS framing: the terminal information handed to
// libchafa has empty sequences for the beginning and end of a sixel picture.
#include "image/sixel_picture.h"

#include "image/chafa_objects.h"

namespace quorvan::image {

SixelPicture toSixels(const Pixels& pixels, PictureBox box, CellPixels cell) {
  SixelPicture out{box, {}};
  if (pixels.size.area() == 0) return out;
  const auto canvas = detail::sixelCanvas(pixels, box, cell);
  detail::ChafaPtr<ChafaTermInfo> info(chafa_term_info_new());
  chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS, "", nullptr);
  chafa_term_info_set_seq(info.get(), CHAFA_TERM_SEQ_END_SIXELS, "", nullptr);
  const detail::ChafaPtr<GString> printed(chafa_canvas_print(canvas.get(), info.get()));
  out.data.assign(printed->str, printed->len);
  return out;
}

}  // namespace quorvan::image
