// Find in the open view: `/` asks for a text, the view goes to the first item at or after the
// current one that holds it, and n / N step through the others while the find lasts (its keys,
// kInFind, come before the view's). Esc, or another view or topic on screen, ends it. The rows
// on screen mark each occurrence (layout, with the palette's found style).
#include <string>

#include "app/concat.h"
#include "app/key_table.h"
#include "app/state.h"
#include "core/utf8text.h"

namespace quorvan::app {

namespace {

constexpr std::string_view kFindTitle = "查找 (Enter 查找 · Esc 取消)";

// In a topic the hit's floor, and within a floor longer than the screen its first line that
// holds the text (the one before it too, for context).
void showHit(App& a) {
  const std::int64_t item = a.find.hits[a.find.current];
  switch (a.view) {
    case View::topic: {
      a.sel = item;
      a.scrollToPost(item);
      const auto i = static_cast<std::size_t>(item);
      if (i >= a.postCache.entries.size() || i >= a.floorStarts.size()) return;
      const auto& lines = a.postCache.entries[i].wrappedText;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (!containsFolded(lines[k], a.find.needle)) continue;
        const std::int64_t line = a.floorStarts[i] + 1 + static_cast<std::int64_t>(k);
        if (line >= a.scroll + a.viewportHeight()) {
          a.scroll = line - 1;
          a.clampScroll();
        }
        return;
      }
      return;
    }
    case View::messages:
    case View::activity:
      a.sel = item;
      a.ensureVisible();
      return;
    case View::help:
      a.scroll = item;
      a.clampScroll();
      return;
    case View::topics: return;
  }
}

}  // namespace

std::string App::findScope() const {
  switch (view) {
    case View::topic: return concat({"topic ", topic.ID, " ", std::to_string(postsRevision)});
    case View::messages: return concat({"messages ", std::to_string(messages.size())});
    case View::activity: return concat({"activity ", activityTab, " ", std::to_string(activity.size())});
    case View::help: return "help";
    case View::topics: break;
  }
  return "";
}

void App::promptFind() {
  auto [text, ok] = editLinesPre(std::string(kFindTitle), find.needle, false);
  if (!ok) {
    setStatus(std::string(kCancelled));
    return;
  }
  startFind(std::move(text));
}

void App::startFind(std::string needle) {
  find.clear();
  needle = std::string(trimSpace(needle));
  if (needle.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  std::vector<std::int64_t> hits;
  std::int64_t from = sel;
  switch (view) {
    case View::topic: hits = findInPosts(posts, needle); break;
    case View::messages: hits = findInMessages(messages, needle); break;
    case View::activity: hits = findInActivity(activity, needle); break;
    case View::help:
      hits = findInLines(helpLines(), needle);
      from = scroll;
      break;
    case View::topics: return;
  }
  if (hits.empty()) {
    setStatus(findMissing(needle));
    return;
  }
  const FindStep first = firstHitFrom(hits, from);
  find = FindState{std::move(needle), findScope(), std::move(hits), first.hit};
  showHit(*this);
  setStatus(findStatus(first.hit, find.hits.size(), first.wrapped ? std::optional<bool>(true) : std::nullopt));
}

void App::stepFind(bool forward) {
  if (!find.active()) return;
  const FindStep step = stepHit(find.hits.size(), find.current, forward);
  find.current = step.hit;
  showHit(*this);
  setStatus(findStatus(step.hit, find.hits.size(), step.wrapped ? std::optional<bool>(forward) : std::nullopt));
}

void App::endFind() {
  find.clear();
  setStatus("已结束查找");
}

bool App::findKey(const term::InputEvent& e) {
  if (!find.active()) return false;
  if (find.scope != findScope()) {
    find.clear();
    return false;
  }
  switch (keyAction(kInFind, e).value_or(KeyAction::quit)) {
    case KeyAction::findNext: stepFind(true); return true;
    case KeyAction::findPrevious: stepFind(false); return true;
    case KeyAction::endFind: endFind(); return true;
    default: return false;
  }
}

}  // namespace quorvan::app
