#include "app/operation.h"
#include "term/keys.h"

#include <algorithm>

#include "app/state.h"

namespace quorvan::app {

namespace {

using term::kCtrlC;

// Esc on its own (not the start of a sequence such as an arrow key: that is taken whole, so
// that its last byte is never read as q), q, Q or Ctrl+C. Esc before another byte (Alt with a
// key) still stops; a pasted text never does.
bool isStopKey(const term::InputEvent& e) {
  if (e.kind != term::InputEvent::Kind::key) return false;
  return e.key == term::Key::escape || (e.key == term::Key::byte && (e.ch == kCtrlC || e.ch == U'q' || e.ch == U'Q'));
}

}  // namespace

bool hasStopKey(std::string_view in) { return std::ranges::any_of(term::decodeAll(in), isStopKey); }

std::shared_ptr<const core::StopProbe> keyboardStopProbe(term::InputDecoder& input, const term::Terminal& t, int fd) {
  auto probe = std::make_shared<core::StopProbe>();
  probe->fd = fd;
  probe->stopRequested = [&input, &t] {
    const bool ended = !input.readAhead(t, kBurstSize);
    return input.dropAheadThroughLast(isStopKey) || ended;
  };
  return probe;
}

Operation::Operation(const Context& parent, std::shared_ptr<const core::StopProbe> keys)
    : keys_(std::move(keys)), ctx_(parent.withStopProbe(keys_).withPostRecord()) {}

Operation::~Operation() {
  if (keys_ && keys_->stopRequested && ctx_.cancelled()) (void)keys_->stopRequested();
}

}  // namespace quorvan::app
