// The wake notice on an eventfd: its counter is the notice, read back to zero when taken.
#include "term/wake_notice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quorvan::term {

WakeNotice::WakeNotice() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeNotice::~WakeNotice() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeNotice::post() const {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (never reached) fails with EAGAIN: a notice waits anyway.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeNotice::take() const {
  if (fd_ < 0) return false;
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, &count, sizeof count);
    if (n < 0 && errno == EINTR) continue;
    return n == sizeof count && count > 0;
  }
}

}  // namespace quorvan::term
