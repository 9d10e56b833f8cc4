// The terminal seam on the process's own terminal: frames to standard output, keys from
// standard input; and the input half alone on any descriptor.
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "term/fd_input.h"
#include "term/terminal_modes.h"
#include "term/terminal_seam.h"
#include "term/wake_notice.h"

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
  auto notice = std::make_shared<WakeNotice>();
  t.readBurst = [notice](std::size_t max) { return readInput(0, max, notice.get()); };
  t.wake = [notice] { notice->post(); };
  t.inputWithin = [](std::chrono::nanoseconds wait) { return inputReady(0, wait); };
  t.size = [] { return termSize(1); };
  return t;
}

Terminal inputOn(int fd) {
  Terminal t;
  t.readBurst = [fd](std::size_t max) -> Result<Input> {
    auto bytes = readSome(fd, max);
    if (!bytes) return std::unexpected(bytes.error());
    return Input{std::move(*bytes), false};
  };
  t.inputWithin = [fd](std::chrono::nanoseconds wait) { return fdReady(fd, wait); };
  return t;
}

}  // namespace quorvan::term
