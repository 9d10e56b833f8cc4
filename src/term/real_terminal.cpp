// The terminal seam on the process's own terminal: frames to standard output, keys in bursts
// from standard input.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "term/fd_input.h"
#include "term/terminal_modes.h"
#include "term/terminal_seam.h"

namespace quorvan::term {

Terminal realTerminal() {
  Terminal t;
  t.write = [](std::string_view s) {
    // One frame is one write where the kernel takes it whole; a short write is finished off
    // rather than leaving half a frame. Errors are not reported: the next frame redraws all.
    while (!s.empty()) {
      ssize_t n = ::write(1, s.data(), s.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  };
  t.readBurst = [](std::size_t max) { return readInput(0, max); };
  t.size = [] { return termSize(1); };
  return t;
}

}  // namespace quorvan::term
