#pragma once
// The seam through which the front end reaches the terminal: the real one writes to standard
// output and reads bursts from standard input; tests put fakes here.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace quorvan::term {

struct Terminal {
  std::function<void(std::string_view)> write;
  std::function<Result<std::string>()> readBurst;
  std::function<std::pair<int, int>()> size;  // columns, rows
};

// The process's own terminal: descriptor 1 for output, bursts of up to 256 bytes from 0.
Terminal realTerminal();

}  // namespace quorvan::term
