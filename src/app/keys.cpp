// The key map: one burst of input bytes turned into state changes and operations.
#include "app/decimal.h"
#include "app/state.h"
#include "term/keys.h"

namespace quorvan::app {

using term::Key;
using term::KeyToken;
using term::nextKey;

namespace {

constexpr char kCtrlC = 3;
constexpr char kEnter = 13;

}  // namespace

bool App::handleMouse(std::string_view burst) {
  // SGR report: ESC [ < button ; column ; row M (press) or m (release).
  if (burst.size() <= 8 || !burst.starts_with("\x1b[<")) return false;
  const std::size_t end = burst.find_first_of("Mm", 3);
  if (end == std::string_view::npos || burst[end] == 'm') return false;
  std::string_view body = burst.substr(3, end - 3);
  std::string_view fields[3];
  int count = 0;
  while (count < 2) {
    auto semi = body.find(';');
    if (semi == std::string_view::npos) break;
    fields[count++] = body.substr(0, semi);
    body.remove_prefix(semi + 1);
  }
  fields[count++] = body;
  if (count != 3) return false;
  const auto button = parseDecimal(fields[0]);
  if (!button || !parseDecimal(fields[2])) return false;
  if (*button == 64) {
    scrollBy(-3);
    return true;
  }
  if (*button == 65) {
    scrollBy(3);
    return true;
  }
  return false;
}

bool App::handleInput(const Context& ctx, std::string_view b) {
  const std::size_t n = b.size();
  if (view == View::help) {
    if (handleMouse(b)) return false;
    for (std::size_t i = 0; i < n;) {
      const KeyToken k = nextKey(b, i);
      i += k.len;
      switch (k.key) {
        case Key::pageUp: scrollBy(-viewportHeight()); continue;
        case Key::pageDown: scrollBy(viewportHeight()); continue;
        case Key::up: scrollBy(-1); continue;
        case Key::down: scrollBy(1); continue;
        case Key::escape:
          closeHelp();
          return false;
        case Key::byte: break;
        default: continue;  // every other sequence, whole
      }
      switch (k.byte) {
        case kCtrlC: case 'q': case 'Q':
          return true;
        case '?': case 'b': case 'B':
          closeHelp();
          return false;
        case 'j': case 'J': case 'd': case 'D':
          scrollBy(1);
          break;
        case 'k': case 'K': case 'u': case 'U':
          scrollBy(-1);
          break;
        default:
          break;
      }
    }
    return false;
  }

  if (handleMouse(b)) return false;
  for (std::size_t i = 0; i < n;) {
    const KeyToken k = nextKey(b, i);
    i += k.len;
    switch (k.key) {
      case Key::pageUp: scrollBy(-viewportHeight()); continue;
      case Key::pageDown: scrollBy(viewportHeight()); continue;
      case Key::up: moveSel(-1); continue;
      case Key::down: moveSel(1); continue;
      case Key::right: nextPage(ctx); continue;
      case Key::left: prevPage(ctx); continue;
      case Key::byte: break;
      // An ESC that starts no sequence is dropped and the byte after it read as a key of its
      // own; every other sequence (modified arrows, function keys, Insert, mouse reports) is
      // taken whole and does nothing.
      default: continue;
    }
    switch (k.byte) {
      case kCtrlC: case 'q': case 'Q':
        return true;
      case kEnter: case 'o': case 'O':
        openSelected(ctx);
        break;
      case '1': case '2': case '3': case '4':
        if (view == View::activity) loadActivity(ctx, std::string(activityTabs[k.byte - '1'].key));
        break;
      case '?':
        openHelp();
        break;
      case 'b': case 'B':
        back(ctx);
        break;
      case 'c': case 'C':
        checkin(ctx);
        break;
      case 'd': case 'D':
        scrollBy(3);
        break;
      case 'e': case 'E':
        loadTopicList(ctx, ListKind::featured);
        break;
      case 'G':
        scrollBottom();
        break;
      case 'g':
        if (view == View::topics) {
          promptForumFilter(ctx);
        } else {
          scroll = 0;
          sel = 0;
        }
        break;
      case 'h': case 'H':
        prevPage(ctx);
        break;
      case 'j': case 'J':
        moveSel(1);
        break;
      case 'k': case 'K':
        moveSel(-1);
        break;
      case 'l': case 'L':
        nextPage(ctx);
        break;
      case 'm': case 'M':
        loadMessages(ctx);
        break;
      case 'n': case 'N':
        loadActivity(ctx, "notifications");
        break;
      case 'r': case 'R':
        reload(ctx);
        break;
      case 'u': case 'U':
        scrollBy(-3);
        break;
      case 'y':
        copyPermalink(ctx);
        break;
      case 'z': case 'Z':
        loadTopicList(ctx, ListKind::footprints);
        break;
      case 'a': case 'A':
        promptReply(ctx);
        break;
      case 'f': case 'F':
        promptJumpFloor();
        break;
      case 's': case 'S':
        promptMessage(ctx);
        break;
      case 't': case 'T':
        promptNewTopic(ctx);
        break;
      default:
        break;
    }
  }
  return false;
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
