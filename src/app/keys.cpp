// The key map: events of the views turned into state changes and operations, as the key
// table (key_table.cpp) binds them.
#include "app/key_table.h"
#include "app/offline.h"
#include "app/state.h"

namespace quorvan::app {

using term::InputEvent;

bool App::handleMouse(std::string_view burst) {
  const std::vector<InputEvent> events = term::decodeAll(burst);
  if (events.empty() || events.front().kind != InputEvent::Kind::wheel) return false;
  scrollBy(3 * events.front().wheel);
  return true;
}

bool App::handleInput(const Context& ctx, std::string_view burst) {
  for (const InputEvent& e : term::decodeAll(burst)) {
    switch (handleEvent(ctx, e)) {
      case Step::next: break;
      case Step::dropRead: return false;
      case Step::close: return true;
    }
  }
  return false;
}

Step App::handleEvent(const Context& ctx, const InputEvent& e) {
  if (e.kind == InputEvent::Kind::wheel) {
    // A wheel report takes the rest of its read with it: the reports a fast wheel piles up
    // while a frame is drawn scroll by one step.
    scrollBy(3 * e.wheel);
    return Step::dropRead;
  }
  if (findKey(e)) return Step::next;  // n, N and Esc of an active find (app/find_view.cpp)
  // A paste reaches the views only from a terminal that marks pastes unasked: text, no keys.
  // A click selects, or opens as the key does (mouse.cpp).
  const std::optional<KeyAction> action =
      e.kind == InputEvent::Kind::mouse ? clickAction(e.mouse) : keyAction(placeOf(view), e);
  if (!action) return Step::next;
  if (local.offline) {
    if (auto refused = offlineRefusal(*action, local.fellOffline)) {
      setStatus(std::move(*refused));
      return Step::next;
    }
  }
  switch (*action) {
    case KeyAction::quit: return Step::close;
    case KeyAction::closeHelp:
      closeHelp();
      return Step::dropRead;  // the rest of the read went to the help page
    case KeyAction::redraw: redrawAll(); break;
    case KeyAction::open: openSelected(ctx); break;
    case KeyAction::openHelp: openHelp(); break;
    case KeyAction::back: back(ctx); break;
    case KeyAction::reload: reload(ctx); break;
    case KeyAction::selectNext: moveSel(1); break;
    case KeyAction::selectPrevious: moveSel(-1); break;
    case KeyAction::scrollDown: scrollBy(3); break;
    case KeyAction::scrollUp: scrollBy(-3); break;
    case KeyAction::screenDown: scrollBy(viewportHeight()); break;
    case KeyAction::screenUp: scrollBy(-viewportHeight()); break;
    case KeyAction::lineDown: scrollBy(1); break;
    case KeyAction::lineUp: scrollBy(-1); break;
    case KeyAction::top:
      scroll = 0;
      sel = 0;
      break;
    case KeyAction::bottom:
      // The last item is selected, as top selects the first: the next j or k goes on from it.
      scrollBottom();
      if (const std::int64_t n = selCount(); n > 0) sel = n - 1;
      break;
    case KeyAction::previousPage: prevPage(ctx); break;
    case KeyAction::nextPage: nextPage(ctx); break;
    case KeyAction::forumFilter: promptForumFilter(ctx); break;
    case KeyAction::featured: loadTopicList(ctx, ListKind::featured); break;
    case KeyAction::footprints: loadTopicList(ctx, ListKind::footprints); break;
    case KeyAction::messages: loadMessages(ctx); break;
    case KeyAction::notifications: loadActivity(ctx, "notifications"); break;
    case KeyAction::activityTab:
      loadActivity(ctx, std::string(activityTabs[static_cast<std::size_t>(e.ch - U'1')].key));
      break;
    case KeyAction::checkin: checkin(ctx); break;
    case KeyAction::reply: promptReply(ctx); break;
    case KeyAction::newTopic: promptNewTopic(ctx); break;
    case KeyAction::message: promptMessage(ctx); break;
    case KeyAction::jumpFloor: promptJumpFloor(); break;
    case KeyAction::copyLink: copyPermalink(ctx); break;
    case KeyAction::openLink: openInBrowser(ctx); break;
    case KeyAction::togglePictures: togglePictures(); break;
    case KeyAction::find: view == View::topics ? promptSearch(ctx) : promptFind(); break;
    default: break;  // the editor's and the pickers' actions are not bound in the views
  }
  if (find.active() && find.scope != findScope()) find.clear();  // the view it was made in has gone
  return Step::next;
}

void App::openHelp() {
  helpPrevView = view;
  helpPrevSel = sel;
  helpPrevScroll = scroll;
  view = View::help;
  sel = 0;
  scroll = 0;
  setStatus("全部快捷键 · ? / b / Esc 返回");
}

void App::closeHelp() {
  view = helpPrevView.value_or(View::topics);
  sel = helpPrevSel;
  scroll = helpPrevScroll;
  helpPrevView.reset();
  setStatus("已返回");
}

void App::moveSel(std::int64_t step) {
  const std::int64_t n = selCount();
  if (n == 0) return;
  sel = ((n + step + sel) % n + n) % n;
  if (view == View::topic) {
    scrollToPost(sel);
    return;
  }
  ensureVisible();
}

void App::ensureVisible() {
  const std::int64_t r = viewportHeight();
  if (view == View::topics) {
    const std::int64_t line = sel + 1;
    if (line < scroll) {
      scroll = line;
    } else if (line >= scroll + r) {
      scroll = line - r + 1;
    }
    return;
  }
  const std::vector<std::int64_t>* starts = nullptr;
  const std::vector<std::int64_t>* ends = nullptr;
  if (view == View::messages) {
    starts = &messageStarts;
    ends = &messageEnds;
  } else if (view == View::activity) {
    starts = &itemStarts;
    ends = &itemEnds;
  } else {
    return;
  }
  if (sel < 0 || sel >= static_cast<std::int64_t>(starts->size()) ||
      sel >= static_cast<std::int64_t>(ends->size()))
    return;
  const std::int64_t s = (*starts)[static_cast<std::size_t>(sel)];
  const std::int64_t e = (*ends)[static_cast<std::size_t>(sel)];
  if (e - s >= r || s < scroll) {
    scroll = s;
  } else if (e > scroll + r) {
    scroll = e - r;
  }
}

void App::nextPage(const Context& ctx) {
  if (view != View::topics) return;
  ++page;
  loadTopicList(ctx, listKind);
}

void App::prevPage(const Context& ctx) {
  if (view != View::topics || page <= 1) return;
  --page;
  loadTopicList(ctx, listKind);
}

}  // namespace quorvan::app
