// Waiting for a descriptor and reading it; a resize notice ends a wait as input does.
#include "term/fd_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "term/signals.h"

namespace quorvan::term {

namespace {

// Waits for fd or the resize notices (when notices is true and they are installed) or the
// wake descriptor (when it is not negative); the time-out is rounded up to whole milliseconds,
// a negative one waits for ever. A signal (a window resize) interrupts the wait but must not
// shorten it: it goes on for the rest.
bool waitFor(int fd, bool notices, std::chrono::nanoseconds timeout, int wakeFd = -1) {
  if (fd < 0) return false;
  using Clock = std::chrono::steady_clock;
  const bool forever = timeout < std::chrono::nanoseconds(0);
  const auto deadline = Clock::now() + (forever ? std::chrono::nanoseconds(0) : timeout);
  const int noticeFd = notices ? resizeNoticeFd() : -1;
  for (;;) {
    int ms = -1;
    if (!forever) {
      const auto left = std::max<std::chrono::nanoseconds>(deadline - Clock::now(), std::chrono::nanoseconds(0));
      ms = static_cast<int>(std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
    }
    pollfd fds[3] = {{fd, POLLIN, 0}, {noticeFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r = ::poll(fds, 3, ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

bool fdReady(int fd, std::chrono::nanoseconds timeout) {
  return waitFor(fd, false, std::max(timeout, std::chrono::nanoseconds(0)));
}

bool inputReady(int fd, std::chrono::nanoseconds timeout) {
  return waitFor(fd, true, std::max(timeout, std::chrono::nanoseconds(0)));
}

Result<std::string> readSome(int fd, std::size_t max) {
  std::string buf(std::max<std::size_t>(max, 1), '\0');
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(std::strerror(errno));
    if (got == 0) return fail("EOF");
    buf.resize(static_cast<std::size_t>(got));
    return buf;
  }
}

Result<Input> readInput(int fd, std::size_t max, const WakeNotice* wake) {
  if (takeResizeNotice()) return Input{"", true};
  if (wake && wake->take()) return Input{"", false, true};
  waitFor(fd, true, std::chrono::nanoseconds(-1), wake ? wake->fd() : -1);
  if (takeResizeNotice()) return Input{"", true};
  if (wake && wake->take()) return Input{"", false, true};
  // Input, or a hang-up or error of fd, which the read then reports.
  auto bytes = readSome(fd, max);
  if (!bytes) return std::unexpected(bytes.error());
  return Input{std::move(*bytes), false};
}

}  // namespace quorvan::term
