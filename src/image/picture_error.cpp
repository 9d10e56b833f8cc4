// The reasons a picture is not shown, as the user reads them.
#include "image/picture_error.h"

namespace quorvan::image {

std::string_view reasonText(PictureFault fault) {
  switch (fault) {
    case PictureFault::tooLarge: return "图片过大";
    case PictureFault::broken: return "图片已损坏";
    case PictureFault::unsupported:
    case PictureFault::timedOut:
    case PictureFault::stopped: break;
  }
  return "无法加载";
}

}  // namespace quorvan::image
