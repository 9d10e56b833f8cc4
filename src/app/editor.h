#pragma once
// The line editor's text model and its Markdown preview: pure functions of a buffer of code
// points and a cursor, used by App::editBuffer and tested without a terminal.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/input_decoder.h"

namespace quorvan::app {

// The buffer with runes inserted at pos (limited to 0 .. length first). Takes the buffer by
// value so that a caller who moves it in pays only for the insertion.
std::u32string insertRunes(std::u32string buf, std::int64_t pos, std::u32string_view runes);
// The buffer without [from, to), from raised to 0 and to lowered to the length; unchanged when
// that range is empty.
std::u32string deleteRunes(std::u32string buf, std::int64_t from, std::int64_t to);
// Index just after the last line feed before pos, or 0.
std::int64_t lineStart(std::u32string_view buf, std::int64_t pos);
// Index of the first line feed at or after pos, or the length.
std::int64_t lineEnd(std::u32string_view buf, std::int64_t pos);
// The cursor one character right or left: over a whole grapheme cluster (a base with its
// combining marks, variation selectors and skin-tone modifier, a zero-width-joiner sequence, a
// flag), so that it never stops inside one.
std::int64_t nextCluster(std::u32string_view buf, std::int64_t cursor);
std::int64_t prevCluster(std::u32string_view buf, std::int64_t cursor);
// The cursor one line up (dir < 0) or down, on the same column counted in code points and
// limited to the end of that line, and back to the start of a character it would fall inside;
// unchanged on the first line going up and the last going down.
std::int64_t moveCursorVertical(std::u32string_view buf, std::int64_t cursor, int dir);

struct CursorLine {
  std::string text;     // what fits in the box of the cursor's line, scrolled to keep the cursor in it
  std::int64_t column;  // cells before the cursor within text
};
CursorLine editorCursorLine(std::u32string_view buf, std::int64_t cursor, int width);

// The buffer without a leading "@name " and "#floor " mention.
std::u32string stripMention(std::u32string_view buf);

// Exactly n lines of at most width cells: the last lines of text rendered as Markdown.
std::vector<std::string> markdownPreview(std::string_view text, int width, int n);
// One line with its heading, bullet or quote marker drawn and the bold markers removed.
std::string renderMarkdownLine(std::string_view line);
// The end of the buffer as text, only as much of it as the last n lines of its preview come
// from (with a fence line in front when it begins inside a code block):
// markdownPreview(previewTail(buf, n), w, n) equals markdownPreview of the whole buffer.
std::string previewTail(std::u32string_view buf, int n);

std::u32string toRunes(std::string_view s);
std::string toUTF8(std::u32string_view runes);

}  // namespace quorvan::app

namespace quorvan::app {

// Pasted bytes as the text they stand for: a carriage return, a line feed or the pair of them is
// a line feed in a multi-line editor and a space in a single-line one; a tab stays; every other
// control byte is dropped; a byte that is not UTF-8 stands for the code point of its value.
// afterCR carries a carriage return at the end of one piece to the next.
std::u32string pastedRunes(std::string_view bytes, bool multiLine, bool& afterCR);

}  // namespace quorvan::app

namespace quorvan::app {

// What the editor edits: the buffer, the cursor (an index 0 .. length), and its two flags.
struct EditorState {
  std::u32string buf;
  std::int64_t cursor = 0;
  bool multiLine = false;
  bool preview = false;
};

enum class EditorEnd { open, submit, cancel };

// The emoji chosen with Ctrl+E, or nothing when the user cancelled the picker.
using EmojiPicker = std::function<std::optional<std::u32string>()>;
// The buffer as the user's own editor left it (Ctrl+O), or nothing when that failed.
using OutsideEditor = std::function<std::optional<std::u32string>(std::u32string_view buf)>;

// One typed key (never pasted text), as the key table binds it in the editor: says whether it
// submitted or cancelled. A character that is no control character is inserted; a control
// character or sequence that the table does not name does nothing.
// Ctrl+O hands the buffer to editOutside and takes what it gives back, the cursor at its end.
EditorEnd applyKey(EditorState& st, const term::InputEvent& key, const EmojiPicker& pickEmoji,
                   const OutsideEditor& editOutside = {});

}  // namespace quorvan::app
