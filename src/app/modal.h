#pragma once
// A part of the front end that owns the keyboard while it is open: the run loop's views, the
// editor, the pickers. App::runModal reads their events from the one input decoder and hands
// them over one at a time; a resize redraws the whole screen and every part that is open. The
// terminal's answers never reach a part, and neither does a wake event: runModal takes the
// background worker's finished work itself and then tells the part.
#include <chrono>
#include <cstddef>
#include <functional>

#include "term/input_decoder.h"

namespace quorvan::app {

// What a part asks for after an event.
enum class Step {
  next,      // go on with the next event
  dropRead,  // drop the rest of what the read in hand brought
  close,     // the part closes; the rest of its read is dropped
};

struct ModalPart {
  std::size_t readSize = 0;  // bytes per read
  std::function<Step(const term::InputEvent&)> handle;
  // Called once the events of a read are handled (not after the one that closes the part).
  std::function<void()> afterRead;
  // Drawn over a fresh frame after a resize, above the overlays of the parts beneath it.
  std::function<void()> overlay;
  // Called after finished background work changed the state (not set: the part keeps what it
  // drew; the views draw a frame, the editor and the pickers keep their overlay).
  std::function<void()> woken;
  // Work for a keyboard left alone: before a read, when idleWanted says so, the loop first
  // waits up to idleAfter for input (the terminal's inputWithin, which tests answer at once),
  // and runs onIdle if none came.
  std::chrono::milliseconds idleAfter{0};
  std::function<bool()> idleWanted;
  std::function<void()> onIdle;
};

}  // namespace quorvan::app
