// The run loop: owns the terminal from the first frame until the user quits.
#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

#include "app/state.h"
#include "term/input_decoder.h"
#include "term/queries.h"
#include "term/terminal_modes.h"

namespace quorvan::app {

using term::TerminalGuard;
using term::isTerminal;

void App::refreshSize() {
  const auto [cols, rows] = term.size();
  windowWidth = cols;
  windowHeight = rows;
  const std::int64_t w = std::max<std::int64_t>(cols, kMinWidth);
  const std::int64_t h = std::max<std::int64_t>(rows, kMinHeight);
  if (w == width && h == height) return;
  width = w;
  height = h;
  clampScroll();
}

bool App::noteReply(const term::TerminalReply& reply) {
  terminalFacts.note(reply);
  if (!paletteFromTerminal || reply.kind != term::TerminalReply::Kind::background) return false;
  const Palette chosen = isLightColour(reply.colour) ? kLightPalette : kDarkPalette;
  if (chosen == palette) return false;
  palette = chosen;
  return true;
}

void App::redrawForResize() {
  refreshSize();
  redrawAll();
  render();
  if (drawOverlay) drawOverlay();
}

Status App::Run(const Context& ctx) {
  if (!isTerminal(0)) return fail("需要在交互式终端中运行");
  try {
    // The guard writes the leave sequence and restores the terminal on every way out of this
    // block, including an exception that unwinds it.
    auto guard = TerminalGuard::acquire(0, 1);
    if (!guard) return std::unexpected(guard.error());
    // The questions to the terminal, before the first frame (which clears whatever a terminal
    // that does not know one may show of it); the answers come as input whenever they come.
    term.write(term::startupQueries());
    // While an operation waits for the site, the keyboard can stop it; what else is typed
    // meanwhile (the terminal's answers too) is read ahead into the one decoder, and handled
    // after the operation.
    if (!stopKeys) stopKeys = keyboardStopProbe(input, term, 0);
    // A browser that runs in the terminal borrows it through the guard, as long as there is one.
    struct Lending {
      term::Terminal& t;
      ~Lending() { t.lend = nullptr; }
    } lending{term};
    term.lend = [&g = *guard](const std::function<void()>& away) { g.lend(away); };
    return runLoop(ctx);
  } catch (const std::exception& e) {
    // The guard is gone by now, so the message reaches the normal screen.
    return fail(e.what());
  }
}

Status App::runLoop(const Context& ctx) {
  // The worker wakes this loop's reader, and is stopped (cancelled, joined) on every way out.
  struct WorkerScope {
    Worker& w;
    ~WorkerScope() {
      w.stop();
      w.setWake(nullptr);
    }
  } workerScope{worker};
  worker.setWake(term.wake);
  refreshSize();
  loadTopics(ctx);
  // A site that cannot be reached at all at start-up: the run goes on from the local store.
  if (!local.offline && local.unreachable) {
    local.fallOffline();
    // Told first, ahead of what opening the store had to say.
    std::vector<std::string> notices{std::string("无法连接站点，已转为离线模式")};
    std::ranges::move(local.notices, std::back_inserter(notices));
    local.notices = std::move(notices);
  }
  render();
  afterFrame();
  ModalPart views;
  views.readSize = kBurstSize;
  views.handle = [&](const term::InputEvent& e) { return handleEvent(ctx, e); };
  views.afterRead = [this] {
    refreshSize();
    render();
    afterFrame();
  };
  views.woken = views.afterRead;
  views.idleAfter = prefetch.idleAfter;
  views.idleWanted = [this] { return prefetchWanted(); };
  views.onIdle = [this] { prefetchNextPage(); };
  Status end = runModal(views);
  worker.stop();
  finishStore();
  return end;
}

}  // namespace quorvan::app
