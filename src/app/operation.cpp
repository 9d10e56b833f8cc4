#include "app/operation.h"

#include "term/pending_input.h"

namespace quorvan::app {

namespace {

constexpr char kEsc = 27;
constexpr char kCtrlC = 3;

}  // namespace

bool hasStopKey(std::string_view in) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == kCtrlC || c == 'q' || c == 'Q') return true;
    if (c != kEsc) continue;
    if (i + 1 == in.size()) return true;  // Esc on its own
    if (in[i + 1] == '[') {
      // A control sequence (arrow, page key, mouse report): skip to its final byte.
      std::size_t j = i + 2;
      while (j < in.size() && !(static_cast<unsigned char>(in[j]) >= 64 && static_cast<unsigned char>(in[j]) <= 126)) ++j;
      i = j;
    } else if (in[i + 1] == 'O') {
      i += 2;  // ESC O and one key: a function or keypad key
    } else {
      return true;  // Esc followed by another key
    }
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
