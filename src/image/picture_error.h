#pragma once
// What goes wrong with a picture, as a value: its kind decides what the user is told (a short
// reason after the picture's caption) and what the caller does; the detail is for developers.
#include <expected>
#include <string>
#include <string_view>

namespace quorvan::image {

enum class PictureFault {
  tooLarge,     // above the limits: encoded size, sides, pixels, or the memory its decoder needs
  broken,       // a known kind whose data is damaged or cut off
  unsupported,  // not a kind we decode (an empty answer, an HTML page), or a feature we do not
  timedOut,     // its decoding took more processor time than allowed
  stopped,      // the caller asked to stop (the topic was left)
};

struct PictureError {
  PictureFault fault = PictureFault::broken;
  std::string detail;  // never shown; for tests and debugging
};

template <class T>
using PictureResult = std::expected<T, PictureError>;

inline std::unexpected<PictureError> pictureFailure(PictureFault fault, std::string detail = {}) {
  return std::unexpected(PictureError{fault, std::move(detail)});
}

// The reason shown after the caption: "图片过大", "图片已损坏" or "无法加载".
std::string_view reasonText(PictureFault fault);

}  // namespace quorvan::image
