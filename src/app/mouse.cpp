// Clicks in the views: a row of a list selects its entry, a click on the entry selected opens
// it, and a floor's header in a topic selects that floor. The wheel scrolls (keys.cpp).
#include <algorithm>

#include "app/key_table.h"
#include "app/state.h"

namespace quorvan::app {

namespace {

// The entry whose lines [starts[k], ends[k]) hold line; nullopt between entries.
std::optional<std::int64_t> entryOf(std::int64_t line, const std::vector<std::int64_t>& starts,
                                    const std::vector<std::int64_t>& ends) {
  const std::size_t n = std::min(starts.size(), ends.size());
  for (std::size_t k = 0; k < n; ++k)
    if (line >= starts[k] && line < ends[k]) return static_cast<std::int64_t>(k);
  return std::nullopt;
}

}  // namespace

bool plainLeftPress(const term::MouseReport& m) {
  return m.action == term::MouseReport::Action::press && m.button == 0 && !m.shift && !m.alt && !m.ctrl;
}

std::optional<std::int64_t> App::entryAtRow(std::int64_t row) const {
  // The content rows are the screen's rows 2 to viewportHeight() + 1, as the last layout laid them.
  const std::int64_t at = row - 2;
  if (width == 0 || tooSmall() || at < 0 || at >= viewportHeight()) return std::nullopt;
  const std::int64_t line = scroll + at;
  if (line >= lineCount) return std::nullopt;
  switch (view) {
    case View::topics:
      if (line >= 1 && line - 1 < static_cast<std::int64_t>(topics.size())) return line - 1;
      return std::nullopt;
    case View::topic: {
      if (posts.empty() || floorStarts.size() != posts.size()) return std::nullopt;
      const std::size_t i = postAtLine(line);
      if (i < floorStarts.size() && floorStarts[i] == line) return static_cast<std::int64_t>(i);
      return std::nullopt;  // the floor's text, the blank line after it, the topic's head
    }
    case View::messages: return entryOf(line, messageStarts, messageEnds);
    case View::activity: return entryOf(line, itemStarts, itemEnds);
    case View::help: break;
  }
  return std::nullopt;
}

std::optional<KeyAction> App::clickAction(const term::MouseReport& m) {
  if (!plainLeftPress(m) || m.column < 1 || m.column > windowWidth) return std::nullopt;
  const std::optional<std::int64_t> entry = entryAtRow(m.row);
  if (!entry) return std::nullopt;
  // A floor is selected by its header; opening is for the entries of the lists.
  if (view != View::topic && *entry == sel) return KeyAction::open;
  sel = *entry;
  return std::nullopt;
}

}  // namespace quorvan::app
