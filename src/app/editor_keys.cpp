// The editor's key table: typed bytes turned into edits of the buffer and the cursor.
#include <algorithm>

#include "app/editor.h"
#include "core/utf8text.h"
#include "term/keys.h"

namespace quorvan::app {

using term::Key;
using term::KeyToken;
using term::nextKey;

namespace {

constexpr char kBackspaceCtrlH = 8;
constexpr char kCtrlE = 5;
constexpr char kCtrlJ = 10;
constexpr char kEnter = 13;
constexpr char kCtrlP = 16;
constexpr char kCtrlU = 21;
constexpr char kCtrlX = 24;
constexpr char kDelete = 127;

void insert(EditorState& st, std::u32string_view runes) {
  st.cursor = std::clamp<std::int64_t>(st.cursor, 0, static_cast<std::int64_t>(st.buf.size()));
  st.buf = insertRunes(std::move(st.buf), st.cursor, runes);
  st.cursor += static_cast<std::int64_t>(runes.size());
}

}  // namespace

EditorEnd applyTypedKeys(EditorState& st, std::string_view b, const EmojiPicker& pickEmoji) {
  for (std::size_t i = 0; i < b.size();) {
    const KeyToken k = nextKey(b, i);
    const auto len = static_cast<std::int64_t>(st.buf.size());
    switch (k.key) {
      case Key::escape:
        return EditorEnd::cancel;
      case Key::up:
        st.cursor = moveCursorVertical(st.buf, st.cursor, -1);
        break;
      case Key::down:
        st.cursor = moveCursorVertical(st.buf, st.cursor, +1);
        break;
      case Key::right:
        st.cursor = nextCluster(st.buf, st.cursor);
        break;
      case Key::left:
        st.cursor = prevCluster(st.buf, st.cursor);
        break;
      case Key::home:
        st.cursor = lineStart(st.buf, std::min(st.cursor, len));
        break;
      case Key::end:
        st.cursor = lineEnd(st.buf, std::max<std::int64_t>(st.cursor, 0));
        break;
      case Key::del:
        if (st.cursor >= 0 && st.cursor < len) {
          const std::int64_t to = nextCluster(st.buf, st.cursor);
          st.buf = deleteRunes(std::move(st.buf), st.cursor, to);
        }
        break;
      case Key::byte:
        break;
      default:  // page keys, function keys, modified arrows, Insert, a stray paste marker: nothing
        break;
    }
    if (k.key != Key::byte) {
      i += k.len;
      continue;
    }
    const auto c = static_cast<unsigned char>(k.byte);
    std::size_t taken = 1;
    switch (c) {
      case kEnter:
        return EditorEnd::submit;
      case kCtrlJ:
        if (st.multiLine) insert(st, U"\n");
        break;
      case kDelete:
      case kBackspaceCtrlH:
        if (st.cursor > 0 && st.cursor <= len) {
          const std::int64_t from = prevCluster(st.buf, st.cursor);
          st.buf = deleteRunes(std::move(st.buf), from, st.cursor);
          st.cursor = from;
        }
        break;
      case kCtrlX: {
        const std::size_t before = st.buf.size();
        st.buf = stripMention(st.buf);
        st.cursor = std::max<std::int64_t>(st.cursor - static_cast<std::int64_t>(before - st.buf.size()), 0);
        break;
      }
      case kCtrlU:
        st.buf.clear();
        st.cursor = 0;
        break;
      case kCtrlP:
        if (st.multiLine) st.preview = !st.preview;
        break;
      case kCtrlE:
        if (pickEmoji) {
          if (auto e = pickEmoji()) insert(st, *e);
        }
        break;
      default:
        if (c < 32) break;  // Tab and the other control keys do nothing
        if (c < 128) {
          const char32_t cp = c;
          insert(st, std::u32string_view(&cp, 1));
          break;
        }
        // A UTF-8 character, decoded from the rest of the burst; a byte that starts none
        // stands for the code point of its own value.
        const Rune r = decodeRune(b, i);
        const char32_t cp = r.cp == 0xFFFD && r.len == 1 ? char32_t{c} : r.cp;
        insert(st, std::u32string_view(&cp, 1));
        taken = r.len;
        break;
    }
    i += taken;
  }
  return EditorEnd::open;
}

}  // namespace quorvan::app
