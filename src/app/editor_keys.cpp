// The editor's keys, as the key table binds them: typed keys turned into edits of the buffer
// and the cursor.
#include <algorithm>

#include "app/editor.h"
#include "app/key_table.h"

namespace quorvan::app {

using term::InputEvent;
using term::Key;

namespace {

void insert(EditorState& st, std::u32string_view runes) {
  st.cursor = std::clamp<std::int64_t>(st.cursor, 0, static_cast<std::int64_t>(st.buf.size()));
  st.buf = insertRunes(std::move(st.buf), st.cursor, runes);
  st.cursor += static_cast<std::int64_t>(runes.size());
}

}  // namespace

EditorEnd applyKey(EditorState& st, const InputEvent& e, const EmojiPicker& pickEmoji,
                   const OutsideEditor& editOutside) {
  const std::optional<KeyAction> action = keyAction(kInEditor, e);
  if (!action) {
    // A character: every one but the control characters (Tab included), which do nothing, as
    // do the sequences the table does not name (page and function keys, modified arrows).
    if (e.kind == InputEvent::Kind::key && e.key == Key::byte && e.ch >= 32 && e.ch != 127) {
      insert(st, std::u32string_view(&e.ch, 1));
    }
    return EditorEnd::open;
  }
  const auto len = static_cast<std::int64_t>(st.buf.size());
  switch (*action) {
    case KeyAction::submit: return EditorEnd::submit;
    case KeyAction::cancel: return EditorEnd::cancel;
    case KeyAction::newLine:
      if (st.multiLine) insert(st, U"\n");
      break;
    case KeyAction::cursorUp: st.cursor = moveCursorVertical(st.buf, st.cursor, -1); break;
    case KeyAction::cursorDown: st.cursor = moveCursorVertical(st.buf, st.cursor, +1); break;
    case KeyAction::cursorRight: st.cursor = nextCluster(st.buf, st.cursor); break;
    case KeyAction::cursorLeft: st.cursor = prevCluster(st.buf, st.cursor); break;
    case KeyAction::lineHome: st.cursor = lineStart(st.buf, std::min(st.cursor, len)); break;
    case KeyAction::lineEnd: st.cursor = lineEnd(st.buf, std::max<std::int64_t>(st.cursor, 0)); break;
    case KeyAction::deleteAfter:
      if (st.cursor >= 0 && st.cursor < len) {
        const std::int64_t to = nextCluster(st.buf, st.cursor);
        st.buf = deleteRunes(std::move(st.buf), st.cursor, to);
      }
      break;
    case KeyAction::deleteBefore:
      if (st.cursor > 0 && st.cursor <= len) {
        const std::int64_t from = prevCluster(st.buf, st.cursor);
        st.buf = deleteRunes(std::move(st.buf), from, st.cursor);
        st.cursor = from;
      }
      break;
    case KeyAction::dropMention: {
      const std::size_t before = st.buf.size();
      st.buf = stripMention(st.buf);
      st.cursor = std::max<std::int64_t>(st.cursor - static_cast<std::int64_t>(before - st.buf.size()), 0);
      break;
    }
    case KeyAction::clear:
      st.buf.clear();
      st.cursor = 0;
      break;
    case KeyAction::preview:
      if (st.multiLine) st.preview = !st.preview;
      break;
    case KeyAction::emoji:
      if (pickEmoji) {
        if (auto emoji = pickEmoji()) insert(st, *emoji);
      }
      break;
    case KeyAction::outsideEditor:
      if (editOutside) {
        if (auto text = editOutside(st.buf)) {
          st.buf = std::move(*text);
          st.cursor = static_cast<std::int64_t>(st.buf.size());
        }
      }
      break;
    default: break;  // actions of the views and pickers are not bound in the editor
  }
  return EditorEnd::open;
}

}  // namespace quorvan::app
