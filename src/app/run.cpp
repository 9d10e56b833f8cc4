// The run loop: owns the terminal from the first frame until the user quits.
#include <exception>

#include "app/state.h"
#include "term/term.h"

namespace quorvan::app {

using term::TerminalGuard;
using term::isTerminal;

void App::refreshSize() {
  const auto [cols, rows] = term.size();
  if (cols == width && rows == height) return;
  width = cols;
  height = rows;
  clampScroll();
}

Status App::Run(const Context& ctx) {
  if (!isTerminal(0)) return fail("需要在交互式终端中运行");
  try {
    // The guard writes the leave sequence and restores the terminal on every way out of this
    // block, including an exception that unwinds it.
    auto guard = TerminalGuard::acquire(0, 1);
    if (!guard) return std::unexpected(guard.error());
    // While an operation waits for the site, the keyboard can stop it.
    if (!stopKeys) stopKeys = keyboardStopProbe(0);
    refreshSize();
    loadTopics(ctx);
    render();
    for (;;) {
      auto burst = term.readBurst();
      if (!burst) return std::unexpected(burst.error());
      if (handleInput(ctx, *burst)) return {};
      refreshSize();
      render();
    }
  } catch (const std::exception& e) {
    // The guard is gone by now, so the message reaches the normal screen.
    return fail(e.what());
  }
}

}  // namespace quorvan::app
