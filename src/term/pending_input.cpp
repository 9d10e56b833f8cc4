#include "term/pending_input.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "term/fd_input.h"

namespace quorvan::term {

namespace {

// How long the rest of an escape sequence may lag behind its start, as for input bursts.
constexpr auto kContinuationWait = std::chrono::milliseconds(20);

bool endsInsideSequence(const std::string& s) {
  const std::size_t esc = s.rfind('\x1b');
  return esc != std::string::npos && escapeSequenceIncomplete(std::string_view(s).substr(esc));
}

}  // namespace

Result<std::string> pendingInput(int fd) {
  std::string out;
  std::array<char, 256> buf;
  while (fdReady(fd, std::chrono::nanoseconds(0))) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) {
      if (out.empty()) return fail("EOF");
      break;  // what came before the end is still input; the end shows up on the next look
    }
    out.append(buf.data(), static_cast<std::size_t>(n));
    if (endsInsideSequence(out) && !fdReady(fd, kContinuationWait)) break;
  }
  return out;
}

}  // namespace quorvan::term
