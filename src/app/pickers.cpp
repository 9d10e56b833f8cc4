// The one-row pickers drawn over the last two screen rows: emoji for the editor, forums for
// the topic-list filter. They own the keyboard while open.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "app/concat.h"
#include "app/key_table.h"
#include "app/state.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/screen_control.h"
#include "term/style.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

using term::cellWidth;
using term::clipRunes;
using term::cursorTo;
using term::InputEvent;
using term::Key;
using term::padRunes;
using term::sanitize;

namespace {

// Where an entry of a picker is on the screen, as its last drawing put it: a row and the cells
// [from, to) of it (1-based columns).
struct PickSpot {
  int row = 0;
  int from = 0;
  int to = 0;
  std::size_t index = 0;
};

// The entry drawn where a click landed.
std::optional<std::size_t> spotAt(const std::vector<PickSpot>& spots, const term::MouseReport& m) {
  for (const PickSpot& s : spots)
    if (m.row == s.row && m.column >= s.from && m.column < s.to) return s.index;
  return std::nullopt;
}

// A picker's keys, the same in both: the highlight hi moves over n entries, wrapping at both
// ends, and the picker is drawn again after every key that is a control sequence; Enter
// chooses, Esc cancels; a click on an entry drawn (spots) chooses it. A pasted text (the
// editor under the emoji picker has bracketed paste on) is swallowed whole: nothing inside it
// chooses, cancels or moves.
ModalPart pickerPart(std::size_t& hi, std::size_t n, bool& chosen, const std::function<void()>& draw,
                     const std::vector<PickSpot>& spots) {
  ModalPart part;
  part.readSize = kBurstSize;
  part.handle = [&hi, n, &chosen, draw, &spots](const InputEvent& e) {
    if (e.kind == InputEvent::Kind::paste) return Step::next;
    if (e.kind == InputEvent::Kind::mouse) {
      if (!plainLeftPress(e.mouse)) return Step::next;
      const std::optional<std::size_t> at = spotAt(spots, e.mouse);
      if (!at || *at >= n) return Step::next;
      hi = *at;
      chosen = true;
      return Step::close;
    }
    const std::optional<KeyAction> action = keyAction(kInPicker, e);
    if (action == KeyAction::choose) {
      chosen = true;
      return Step::close;
    }
    if (action == KeyAction::cancel) return Step::close;
    if (action == KeyAction::pickPrevious) hi = hi == 0 ? n - 1 : hi - 1;
    if (action == KeyAction::pickNext) hi = hi + 1 == n ? 0 : hi + 1;
    // Every other sequence (and a wheel report) moves nothing; a byte and a stray end of a paste
    // do not even redraw.
    const bool sequence = e.kind == InputEvent::Kind::wheel || (e.key != Key::byte && e.key != Key::pasteEnd);
    if (action || sequence) draw();
    return Step::next;
  };
  part.overlay = draw;  // after a resize: the screen under the picker, then its rows
  return part;
}

}  // namespace

std::pair<std::string, bool> App::chooseEmoji() {
  const std::size_t n = emojiChoices.size();
  std::size_t hi = 0;
  std::vector<PickSpot> spots;
  auto draw = [&] {
    spots.clear();
    if (tooSmall()) return;  // the frame shows the size the window needs, and nothing else
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const std::size_t pageSize = static_cast<std::size_t>(std::clamp((w - 4) / 4, 6, 20));
    const std::size_t first = hi / pageSize * pageSize;
    std::string row;
    int cursorColumn = 1;  // the terminal cursor goes onto the highlighted emoji
    int column = 1;
    for (std::size_t i = first; i < std::min(n, first + pageSize); ++i) {
      const int cellsOf = cellWidth(emojiChoices[i]) + 2;
      // Only what the clip below leaves on the row can be clicked.
      if (column + cellsOf - 1 <= w - 2) spots.push_back(PickSpot{h, column, column + cellsOf, i});
      column += cellsOf;
      if (i < hi) cursorColumn += cellsOf;
      if (i == hi) {
        row += concat({term::kReverse, " ", emojiChoices[i], " ", term::kReset});
      } else {
        row += " ";
        row += emojiChoices[i];
        row += " ";
      }
    }
    const std::string hint = " Emoji ←/→ 选择 · Enter 插入 · Esc 返回  " + std::to_string(hi + 1) + "/" + std::to_string(n);
    frames.forgetRows(h - 1, h);
    term.write(concat({cursorTo(h - 1, 1), term::kEraseLine, term::kBold, clipRunes(hint, w - 2), term::kReset,
                       cursorTo(h, 1), term::kEraseLine, clipRunes(row, w - 2),
                       cursorTo(h, std::min(cursorColumn + 1, w - 2))}));
  };
  draw();
  bool chosen = false;
  if (!runModal(pickerPart(hi, n, chosen, draw, spots)) || !chosen) return {"", false};
  return {std::string(emojiChoices[hi]), true};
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
  std::vector<PickSpot> spots;
  auto draw = [&] {
    spots.clear();
    if (tooSmall()) return;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const std::size_t pageSize = static_cast<std::size_t>(std::clamp((w - 10) / 14, 1, 5));
    const std::size_t first = hi / pageSize * pageSize;
    std::string row = " 板块 " + std::to_string(hi + 1) + "/" + std::to_string(n) + "  ";
    int column = cellWidth(row) + 1;
    for (std::size_t i = first; i < std::min(n, first + pageSize); ++i) {
      const std::string name = " " + sanitize(forums[i].Name) + " ";
      const int cellsOf = cellWidth(name);
      // Only what the pad below leaves on the row can be clicked.
      if (column + cellsOf - 1 <= w - 1) spots.push_back(PickSpot{h, column, column + cellsOf, i});
      column += cellsOf;
      row += concat({i == hi ? std::string_view(term::kReverse) : palette.muted, name, term::kReset});
    }
    frames.forgetRows(h - 1, h);
    term.printAt(h - 1, concat({term::kBold, padRunes(" " + title + " (←/→ · Enter 确认 · Esc 取消)", w - 1), term::kReset,
                                term::kEraseToLineEnd}));
    term.printAt(h, concat({padRunes(row, w - 1), term::kEraseToLineEnd}));
  };
  draw();
  bool chosen = false;
  const Status read = runModal(pickerPart(hi, n, chosen, draw, spots));
  // The whole screen, whichever way the picker ended.
  render();
  if (!read || !chosen) return {core::Forum{}, false};
  return {forums[hi], true};
}

std::optional<std::vector<core::Forum>> App::loadForums(const Context& ctx) {
  const Operation op = startOperation(ctx);
  auto got = siteClient->Forums(op.ctx());
  if (!got || op.stopped()) {
    setFailure(op, "板块加载失败: ", got ? Error{} : got.error());
    return std::nullopt;
  }
  siteAnswered();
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
