#pragma once
// Input that is already waiting, read without blocking: what the user typed while the front
// end was busy with something else.
#include <string>

#include "core/error.h"

namespace quorvan::term {

// Every byte that can be read from fd now, without waiting; an escape sequence that has begun
// is given the usual short wait for its rest. Empty when nothing waits; the error "EOF" at the
// end of input (a hang-up), or the read's error.
Result<std::string> pendingInput(int fd);

}  // namespace quorvan::term
