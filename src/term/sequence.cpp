// Control sequences of numbers known at run time.
#include "term/sequence.h"

#include <charconv>

namespace quorvan::term {

std::string csiText(std::initializer_list<int> params, char final) {
  std::string out;
  out.reserve(3 + params.size() * 5);
  out.append(kCSI);
  bool first = true;
  for (int p : params) {
    if (!first) out.push_back(';');
    first = false;
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p);
    out.append(buf, end);
  }
  out.push_back(final);
  return out;
}

}  // namespace quorvan::term
