// The one loop of every modal part: read events, hand them over, draw after each read, redraw
// the whole screen on a resize, keep the terminal's answers, take finished background work.
#include <deque>
#include <utility>

#include "app/state.h"

namespace quorvan::app {

namespace {

// Opening a part sets aside what is left of the opener's read and lays the part's overlay over
// the others; closing it drops the rest of the part's own read and gives both back.
class PartScope {
 public:
  PartScope(App& a, const ModalPart& part) : a_(a), opener_(a.input.setAside()), overlays_(a.drawOverlay) {
    if (part.overlay) {
      // The editor's box and a picker's rows are drawn over the frame: no picture stays above them.
      a_.hidePictureGraphics();
      a_.drawOverlay = [below = overlays_, own = part.overlay] {
        if (below) below();
        own();
      };
    }
  }
  ~PartScope() {
    a_.input.dropQueued();
    a_.input.putBack(std::move(opener_));
    a_.drawOverlay = std::move(overlays_);
  }
  PartScope(const PartScope&) = delete;
  PartScope& operator=(const PartScope&) = delete;

 private:
  App& a_;
  std::deque<term::InputEvent> opener_;
  std::function<void()> overlays_;
};

}  // namespace

Status App::runModal(const ModalPart& part) {
  const PartScope scope(*this, part);
  bool handled = false;
  for (;;) {
    if (handled && !input.queued()) {
      handled = false;
      if (part.afterRead) part.afterRead();
    }
    if (part.onIdle && !input.queued() && part.idleWanted && part.idleWanted()) {
      const bool typed = term.inputWithin && term.inputWithin(part.idleAfter);
      if (!typed) part.onIdle();
    }
    auto e = input.next(term, part.readSize);
    if (!e) return std::unexpected(e.error());
    if (e->kind == term::InputEvent::Kind::resize) {
      redrawForResize();
      continue;
    }
    if (e->kind == term::InputEvent::Kind::reply) {
      // A palette the answer changed shows at once: the whole screen, the open parts over it.
      const bool paletteChanged = noteReply(e->reply);
      // The answers settle how pictures are drawn: the frame changes with them.
      const std::uint64_t before = pictures.revision;
      pictureMode();
      if (paletteChanged) {
        redrawForResize();
      } else if (pictures.revision != before && part.woken) {
        part.woken();
      }
      continue;
    }
    if (e->kind == term::InputEvent::Kind::wake) {
      if (worker.takeFinished() > 0 && part.woken) part.woken();
      continue;
    }
    handled = true;
    switch (part.handle(*e)) {
      case Step::next: break;
      case Step::dropRead: input.dropQueued(); break;
      case Step::close: return {};
    }
  }
}

}  // namespace quorvan::app
