// Keyboard input in bursts, so that an escape sequence (arrow, page key, mouse report) that
// starts a burst always arrives whole.
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "term/keys.h"
#include "term/signals.h"
#include "term/fd_input.h"

namespace quorvan::term {

namespace {

// How long the continuation of an escape sequence may lag behind its start.
constexpr auto kContinuationWait = std::chrono::milliseconds(20);

ssize_t readSome(int fd, char* p, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, p, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

bool fdReady(int fd, std::chrono::nanoseconds timeout) {
  if (fd < 0 || fd >= FD_SETSIZE) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::max(timeout, std::chrono::nanoseconds(0));
  for (;;) {
    const auto left = std::max<std::chrono::nanoseconds>(deadline - Clock::now(), std::chrono::nanoseconds(0));
    auto us = std::chrono::ceil<std::chrono::microseconds>(left).count();
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    const int r = ::select(fd + 1, &set, nullptr, nullptr, &tv);
    // A signal (a window resize) interrupts the wait but must not cut a key in two: wait on
    // for the rest of the time.
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool stdinReady(std::chrono::nanoseconds timeout) { return fdReady(0, timeout); }

bool escapeSequenceIncomplete(std::string_view seq) {
  if (seq.empty() || seq[0] != '\x1b') return false;
  if (seq.size() == 1) return true;
  // ESC "O" waits for the key byte that follows it (F1-F4 and the application-mode arrows).
  if (seq.size() == 2 && seq[1] == 'O') return true;
  return nextKey(seq, 0).cut;
}

Result<std::size_t> readInputBurst(int fd, std::span<char> buf) {
  if (buf.empty()) return 0;
  ssize_t got = readSome(fd, buf.data(), buf.size());
  if (got < 0) return fail(std::strerror(errno));
  if (got == 0) return fail("EOF");
  auto n = static_cast<std::size_t>(got);
  if (buf[0] != '\x1b') return n;
  while (n < buf.size() && escapeSequenceIncomplete(std::string_view(buf.data(), n))) {
    if (!fdReady(fd, kContinuationWait)) break;
    got = readSome(fd, buf.data() + n, buf.size() - n);
    if (got < 0) return fail(std::strerror(errno));
    // The end of input shows up on the next burst; what came so far is still a key.
    if (got == 0) break;
    n += static_cast<std::size_t>(got);
  }
  return n;
}

Result<Input> readInput(int fd, std::size_t max) {
  for (;;) {
    if (takeResizeNotice()) return Input{"", true};
    const int notices = resizeNoticeFd();
    pollfd fds[2] = {{fd, POLLIN, 0}, {notices, POLLIN, 0}};
    const int r = ::poll(fds, notices >= 0 ? 2 : 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;  // the handler wrote its notice; the loop takes it
      return fail(std::strerror(errno));
    }
    if (notices >= 0 && fds[1].revents != 0) continue;
    // Input, or a hang-up or error, which the read then reports.
    if (fds[0].revents != 0) break;
  }
  std::string buf(std::max<std::size_t>(max, 1), '\0');
  auto n = readInputBurst(fd, buf);
  if (!n) return std::unexpected(n.error());
  buf.resize(*n);
  return Input{std::move(buf), false};
}

}  // namespace quorvan::term
