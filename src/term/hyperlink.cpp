// Hyperlinks written around a text.
#include "term/hyperlink.h"

namespace quorvan::term {

// Both functions copy the target unchanged between the opening bytes and the terminator; linkOpen
// leaves the link open, so its caller must append kLinkClose.
std::string linkOpen(std::string_view target) {
  std::string out;
  out.reserve(kLinkOpenStart.size() + target.size() + kST.size());
  out.append(kLinkOpenStart).append(target).append(kST);
  return out;
}

void appendLink(std::string& out, std::string_view target, std::string_view text) {
  out.append(kLinkOpenStart).append(target).append(kST).append(text).append(kLinkClose);
}

}  // namespace quorvan::term
