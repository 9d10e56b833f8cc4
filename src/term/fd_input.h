#pragma once
// Input from a descriptor: waiting for it with a time-out, and reading it, with the resize
// notices of term/signals.h beside it. Keys are made of the bytes by term/input_decoder.h.
#include <chrono>
#include <cstddef>

#include "core/error.h"
#include "term/terminal_seam.h"
#include "term/wake_notice.h"

namespace quorvan::term {

// True when fd becomes readable within the time-out (rounded up to whole microseconds); false on
// a time-out and on any error of the wait.
bool fdReady(int fd, std::chrono::nanoseconds timeout);
// fdReady, or a resize notice waiting or arriving within the time-out.
bool inputReady(int fd, std::chrono::nanoseconds timeout);
// One read of at most max bytes (at least 1) from fd, as it comes. End of input is the error "EOF".
Result<std::string> readSome(int fd, std::size_t max);

// Waits for input on fd, a resize notice (term/signals.h) or a wake notice (when wake is given),
// whichever comes first: one read of at most max bytes, or the notice (resized or woken, no
// bytes). A notice that waits already comes before any input.
Result<Input> readInput(int fd, std::size_t max, const WakeNotice* wake = nullptr);

}  // namespace quorvan::term
