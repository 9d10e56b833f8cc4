#pragma once
// Joins the parts into one string with a single allocation; the line builders glue colour
// codes around texts many times per frame.
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvan::app {

inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace quorvan::app
