// The real terminal behind the front end's seam: frames go to standard output, bursts come
// from standard input, the size from standard output.
#include <unistd.h>

#include <array>
#include <cerrno>

#include "app/state.h"
#include "app/term.h"

namespace quorvan::app {
namespace {

// One write in the normal case; a partial write (a signal, a full pipe) is continued so that
// the frame is never left half drawn. Errors are not reported: the next frame redraws all.
void writeAll(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

Result<std::string> readBurst() {
  std::array<char, 256> buf{};
  Result<std::size_t> n = readInputBurst(STDIN_FILENO, buf);
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return fail("EOF");
  return std::string(buf.data(), *n);
}

}  // namespace

Terminal realTerminal() {
  return Terminal{
      .write = writeAll,
      .readBurst = readBurst,
      .size = [] { return termSize(STDOUT_FILENO); },
  };
}

}  // namespace quorvan::app
