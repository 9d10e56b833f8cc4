#pragma once
// A hyperlink as the views write one whose text is its own target (OSC 8 around the text).
#include <string>

namespace quorvan::testing {

inline std::string hyperlinked(const std::string& target) {
  return "\x1b]8;;" + target + "\x1b\\" + target + "\x1b]8;;\x1b\\";
}

}  // namespace quorvan::testing
