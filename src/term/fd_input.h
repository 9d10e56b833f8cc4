#pragma once
// Input from a descriptor: waiting for it with a time-out, and reading it in bursts, with the
// resize notices of term/signals.h beside it.
#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/error.h"
#include "term/terminal_seam.h"

namespace quorvan::term {

// True when fd becomes readable within the time-out (rounded up to whole microseconds); false on
// a time-out and on any error of the wait. stdinReady waits on descriptor 0.
bool fdReady(int fd, std::chrono::nanoseconds timeout);
bool stdinReady(std::chrono::nanoseconds timeout);
// One burst of input: whole escape sequences, continuation bytes that arrive within 20 ms of the
// previous wait (waited for on fd itself). End of input is the error "EOF".
Result<std::size_t> readInputBurst(int fd, std::span<char> buf);
// True while the burst so far is a key that more bytes would finish: a lone ESC, ESC "O", or a
// control sequence without its final byte (see nextKey in term/keys.h).
bool escapeSequenceIncomplete(std::string_view seq);

// Waits for input on fd or a resize notice (term/signals.h), whichever comes first: a burst
// of at most max bytes read with readInputBurst, or the notice (resized, no bytes).
Result<Input> readInput(int fd, std::size_t max);

}  // namespace quorvan::term
