// The one-row pickers drawn over the last two screen rows: emoji for the editor, forums for
// the topic-list filter. They read the keyboard themselves while open.
#include <algorithm>
#include <string>
#include <utility>

#include "app/state.h"
#include "term/keys.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

using term::clipRunes;
using term::Key;
using term::KeyToken;
using term::nextKey;
using term::cursorTo;
using term::padRunes;
using term::sanitize;

namespace {

enum class PickKey { none, prev, next, choose, cancel };

// What a picker reads: keys, with a pasted text (between the bracketed-paste markers, which the
// terminal sends while the editor under the emoji picker is open) swallowed whole, so that
// nothing inside a paste chooses, cancels or moves. A marker cut off by the end of a read (in a
// paste, or the start marker at the end of a full read) is kept and joined with the next one.
class PickerInput {
  static constexpr std::string_view kPasteStart = "\x1b[200~";

 public:
  // Walks one burst and returns what it asks for; moves are reported one at a time through
  // onMove so the picker redraws after each, as the keys arrive.
  template <class OnMove>
  PickKey walk(std::string_view burst, bool fullRead, OnMove onMove) {
    pending_ += burst;
    const std::string b = std::exchange(pending_, {});
    for (std::size_t i = 0; i < b.size();) {
      const KeyToken k = nextKey(b, i);
      const bool atEnd = i + k.len == b.size();
      const bool unfinished = k.cut || (k.key == Key::escape && atEnd);
      if (unfinished && (inPaste_ || (fullRead && kPasteStart.starts_with(std::string_view(b).substr(i))))) {
        pending_ = b.substr(i);
        break;
      }
      i += k.len;
      if (k.key == Key::pasteStart) inPaste_ = true;
      if (k.key == Key::pasteEnd) inPaste_ = false;
      if (inPaste_ || k.key == Key::pasteEnd) continue;
      switch (k.key) {
        case Key::byte:
          if (k.byte == 13 || k.byte == 10) return PickKey::choose;
          break;
        // A lone Esc, or Esc before a byte that starts no sequence, cancels.
        case Key::escape: return PickKey::cancel;
        case Key::up: case Key::left: onMove(PickKey::prev); break;
        case Key::down: case Key::right: onMove(PickKey::next); break;
        // Any other sequence, taken whole, moves nothing.
        default: onMove(PickKey::none); break;
      }
    }
    return PickKey::none;
  }

 private:
  bool inPaste_ = false;
  std::string pending_;
};

std::size_t step(std::size_t i, std::size_t n, PickKey k) {
  if (k == PickKey::prev) return i == 0 ? n - 1 : i - 1;
  if (k == PickKey::next) return i + 1 == n ? 0 : i + 1;
  return i;
}

}  // namespace

std::pair<std::string, bool> App::chooseEmoji() {
  const std::size_t n = emojiChoices.size();
  std::size_t hi = 0;
  auto draw = [&] {
    const int w = static_cast<int>(width);
    const std::size_t pageSize = static_cast<std::size_t>(std::clamp((w - 4) / 4, 6, 20));
    const std::size_t first = hi / pageSize * pageSize;
    std::string row;
    for (std::size_t i = first; i < std::min(n, first + pageSize); ++i) {
      if (i == hi) {
        row += "\x1b[7m ";
        row += emojiChoices[i];
        row += " \x1b[0m";
      } else {
        row += " ";
        row += emojiChoices[i];
        row += " ";
      }
    }
    const std::string hint = " Emoji ←/→ 选择 · Enter 插入 · Esc 返回  " + std::to_string(hi + 1) + "/" + std::to_string(n);
    const int h = static_cast<int>(height);
    term.write(cursorTo(h - 1, 1) + "\x1b[2K\x1b[1m" + clipRunes(hint, w - 2) + "\x1b[0m" + cursorTo(h, 1) +
               "\x1b[2K" + clipRunes(row, w - 2));
  };
  draw();
  PickerInput input;
  for (;;) {
    auto in = term.readBurst(kBurstSize);
    if (!in) return {"", false};
    if (in->resized) {
      // The screen under the picker is drawn afresh at the new size (with the editor's box),
      // then the picker's own rows.
      redrawForResize();
      draw();
      continue;
    }
    const PickKey k = input.walk(in->bytes, in->bytes.size() >= kBurstSize, [&](PickKey m) {
      hi = step(hi, n, m);
      draw();
    });
    if (k == PickKey::choose) return {std::string(emojiChoices[hi]), true};
    if (k == PickKey::cancel) return {"", false};
  }
}

std::pair<core::Forum, bool> App::chooseForum(const std::vector<core::Forum>& forums, const std::string& title) {
  if (forums.empty()) return {core::Forum{}, false};
  const std::size_t n = forums.size();
  std::size_t hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (forums[i].Selected) {
      hi = i;
      break;
    }
  }
  auto draw = [&] {
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const std::size_t pageSize = static_cast<std::size_t>(std::clamp((w - 10) / 14, 1, 5));
    const std::size_t first = hi / pageSize * pageSize;
    std::string row = " 板块 " + std::to_string(hi + 1) + "/" + std::to_string(n) + "  ";
    for (std::size_t i = first; i < std::min(n, first + pageSize); ++i) {
      const std::string name = " " + sanitize(forums[i].Name) + " ";
      row += (i == hi ? "\x1b[7m" : "\x1b[90m") + name + "\x1b[0m";
    }
    term.printAt(h - 1, "\x1b[1m" + padRunes(" " + title + " (←/→ · Enter 确认 · Esc 取消)", w - 1) + "\x1b[0m\x1b[K");
    term.printAt(h, padRunes(row, w - 1) + "\x1b[K");
  };
  draw();
  PickerInput input;
  for (;;) {
    auto in = term.readBurst(kBurstSize);
    if (!in) break;
    if (in->resized) {
      redrawForResize();
      draw();
      continue;
    }
    const PickKey k = input.walk(in->bytes, in->bytes.size() >= kBurstSize, [&](PickKey m) {
      hi = step(hi, n, m);
      draw();
    });
    if (k == PickKey::choose) {
      render();
      return {forums[hi], true};
    }
    if (k == PickKey::cancel) break;
  }
  render();
  return {core::Forum{}, false};
}

std::optional<std::vector<core::Forum>> App::loadForums(const Context& ctx) {
  const Operation op = startOperation(ctx);
  auto got = siteClient->Forums(op.ctx());
  if (!got || op.stopped()) {
    setFailure(op, "板块加载失败: ", got ? Error{} : got.error());
    return std::nullopt;
  }
  return std::move(*got);
}

void App::promptForumFilter(const Context& ctx) {
  const auto got = loadForums(ctx);
  if (!got) return;
  std::vector<core::Forum> choices;
  choices.reserve(got->size() + 1);
  choices.push_back(core::Forum{"", "全部板块", listKind != ListKind::forum});
  for (core::Forum f : *got) {
    f.Selected = listKind == ListKind::forum && f.ID == forumID;
    choices.push_back(std::move(f));
  }
  auto [chosen, ok] = chooseForum(choices, "筛选板块");
  if (!ok) {
    setStatus("已取消");
    return;
  }
  page = 1;
  if (!chosen.ID.empty()) {
    forumID = chosen.ID;
    forumName = chosen.Name;
    loadTopicList(ctx, ListKind::forum);
  } else {
    forumID.clear();
    forumName.clear();
    loadTopicList(ctx, ListKind::latest);
  }
}

}  // namespace quorvan::app
