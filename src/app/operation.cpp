#include "app/operation.h"

#include "term/keys.h"
#include "term/pending_input.h"

namespace quorvan::app {

namespace {

constexpr char kCtrlC = 3;

}  // namespace

bool hasStopKey(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    const term::KeyToken k = term::nextKey(in, i);
    // A sequence (arrow, page key, mouse report) is taken whole, so that its last byte is never
    // read as q; Esc before another byte (Alt with a key) still stops.
    if (k.key == term::Key::escape) return true;
    if (k.key == term::Key::byte && (k.byte == kCtrlC || k.byte == 'q' || k.byte == 'Q')) return true;
    i += k.len;
  }
  return false;
}

std::shared_ptr<const core::StopProbe> keyboardStopProbe(int fd) {
  auto probe = std::make_shared<core::StopProbe>();
  probe->fd = fd;
  probe->stopRequested = [fd] {
    const auto input = term::pendingInput(fd);
    return !input || hasStopKey(*input);
  };
  return probe;
}

Operation::Operation(const Context& parent, std::shared_ptr<const core::StopProbe> keys)
    : keys_(std::move(keys)), ctx_(parent.withStopProbe(keys_)) {}

Operation::~Operation() {
  if (keys_ && keys_->stopRequested) (void)keys_->stopRequested();
}

}  // namespace quorvan::app
