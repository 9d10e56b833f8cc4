// The modal line editor drawn over the bottom five rows: it owns the keyboard until Enter or a
// cancel, redrawing its box after every read.
#include <algorithm>

#include "app/concat.h"
#include "app/editor.h"
#include "app/external_editor.h"
#include "app/state.h"
#include "term/input_modes.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/screen_control.h"
#include "term/style.h"

namespace quorvan::app {

using term::padRunes;
using term::sanitize;
using term::spaces;

namespace {

// Bracketed paste: while the editor is open the terminal marks pasted text, so that a line
// break inside a paste is text and never Enter.
constexpr std::string_view kPasteOn = term::kBracketedPasteOn;
constexpr std::string_view kPasteOff = term::kBracketedPasteOff;

// The end of a styled row of the box: attributes reset, the rest of the row erased.
constexpr auto kEndRow = term::kReset + term::kEraseToLineEnd;

constexpr std::string_view kHint = " Enter 提交 · Esc 取消 · ←/→ 修改 · Ctrl+E emoji";
constexpr std::string_view kMultiLineHint = " · Ctrl+J 换行 · Ctrl+P 预览";
// Last, and only where the whole of it fits: the keys before it are the ones only this row names.
constexpr std::string_view kOutsideHint = " · Ctrl+O 外部编辑器";

// Undoes what opening the editor did, however it ends (an exception included): paste mode
// off and, as the very last write, the cursor hidden.
class EditorSession {
 public:
  explicit EditorSession(App& a) : a_(a) {
    a_.term.showCursor();
    a_.term.write(kPasteOn);
  }
  ~EditorSession() {
    a_.term.write(kPasteOff);
    a_.term.hideCursor();
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

 private:
  App& a_;
};

}  // namespace

std::pair<std::string, bool> App::editLines(const std::string& title, bool multiLine) {
  return editBuffer(title, {}, multiLine);
}

std::pair<std::string, bool> App::editLinesPre(const std::string& title, std::string_view prefill, bool multiLine) {
  return editBuffer(title, toRunes(prefill), multiLine);
}

std::pair<std::string, bool> App::editBuffer(const std::string& title, std::u32string initial, bool multiLine) {
  auto [text, submitted] = editText(title, std::move(initial), multiLine);
  if (!submitted) return {"", false};
  return {std::move(text), true};
}

std::pair<std::string, bool> App::editText(const std::string& title, std::u32string initial, bool multiLine) {
  EditorState st;
  st.buf = std::move(initial);
  st.cursor = static_cast<std::int64_t>(st.buf.size());
  st.multiLine = multiLine;
  st.preview = multiLine;
  auto draw = [&] { drawEditor(title, st.buf, st.cursor, st.multiLine, st.preview); };
  const EditorSession session(*this);
  const EmojiPicker pickEmoji = [this]() -> std::optional<std::u32string> {
    auto [emoji, ok] = chooseEmoji();
    if (!ok) return std::nullopt;
    return toRunes(emoji);
  };
  // Ctrl+O: the terminal goes to the user's editor with the text, and the frame and this box
  // are drawn again when it comes back.
  const OutsideEditor editOutside = [this, &st](std::u32string_view buf) -> std::optional<std::u32string> {
    term.write(kPasteOff);
    Result<std::string> edited = editExternally(toUTF8(buf), term.lend);
    term.write(kPasteOn);
    term.showCursor();
    if (!edited) {
      setStatus(edited.error().message);
      editorNotice = edited.error().message;
    }
    redrawForResize();
    if (!edited) return std::nullopt;
    bool cr = false;
    return pastedRunes(*edited, st.multiLine, cr);
  };
  editorNotice.clear();
  draw();
  bool afterCR = false;
  EditorEnd end = EditorEnd::open;
  ModalPart editor;
  editor.readSize = kEditorBurstSize;
  editor.handle = [&](const term::InputEvent& e) {
    if (e.kind == term::InputEvent::Kind::paste) {
      // Pasted text is text, line breaks included: it never submits or cancels.
      const std::u32string runes = pastedRunes(e.text, st.multiLine, afterCR);
      st.cursor = std::clamp<std::int64_t>(st.cursor, 0, static_cast<std::int64_t>(st.buf.size()));
      st.buf = insertRunes(std::move(st.buf), st.cursor, runes);
      st.cursor += static_cast<std::int64_t>(runes.size());
      return Step::next;
    }
    afterCR = false;
    if (e.kind != term::InputEvent::Kind::key) return Step::next;
    editorNotice.clear();
    end = applyKey(st, e, pickEmoji, editOutside);
    return end == EditorEnd::open ? Step::next : Step::close;
  };
  editor.afterRead = draw;
  editor.overlay = draw;  // after a resize: the frame at the new size, then the box
  if (!runModal(editor)) return {toUTF8(st.buf), false};
  clearEditor();
  return {toUTF8(st.buf), end == EditorEnd::submit};
}

void App::drawEditor(const std::string& title, std::u32string_view buf, std::int64_t cursor, bool multiLine,
                     bool preview) {
  if (tooSmall()) return;  // the frame shows the size the window needs, and nothing else
  const int w = static_cast<int>(width);
  const int top = std::max(static_cast<int>(height) - 4, 1);
  const int box = w - 5;  // cells for the text after " > "
  // The preview's lines follow " 预览 " or six spaces (six cells) on a row of w - 1 cells.
  const int previewRoom = w - 7;
  const std::string_view muted = palette.muted;
  // What reaches the screen is sanitized like site text; the buffer keeps what was typed. The
  // preview and the input line are built from the buffer and then sanitized: sanitizing turns
  // each code point into one of the same width, so the layout holds.
  frames.forgetRows(top, top + 4);  // the box lies over the frame's last rows
  term.printAt(top, concat({term::kReverse, padRunes(" " + title, w - 1), kEndRow}));
  if (preview) {
    const std::vector<std::string> lines = markdownPreview(previewTail(buf, 2), previewRoom, 2);
    term.printAt(top + 1, concat({muted, padRunes(" 预览 " + sanitize(lines[0]), w - 1), kEndRow}));
    term.printAt(top + 2, concat({muted, padRunes("      " + sanitize(lines[1]), w - 1), kEndRow}));
  } else {
    term.printAt(top + 1, concat({muted, padRunes(" 预览已关闭 (Ctrl+P 开启)", w - 1), kEndRow}));
    term.printAt(top + 2, concat({spaces(w - 1), term::kEraseToLineEnd}));
  }
  const CursorLine line = editorCursorLine(buf, cursor, box);
  term.printAt(top + 3, concat({padRunes(" > " + sanitize(line.text), w - 1), term::kEraseToLineEnd}));
  std::string hint(kHint);
  if (multiLine) hint += kMultiLineHint;
  if (term::cellWidth(hint) + term::cellWidth(kOutsideHint) <= w - 1) hint += kOutsideHint;
  // What the user's own editor failed with stands in the hint row until the next key.
  if (!editorNotice.empty()) hint = " " + sanitize(editorNotice);
  term.printAt(top + 4, concat({palette.hint, padRunes(hint, w - 1), kEndRow}));
  term.moveCursor(top + 3, static_cast<int>(std::min<std::int64_t>(line.column + 4, w - 1)));
}

// Back from the editor: the whole screen, drawn afresh.
void App::clearEditor() {
  redrawAll();
  render();
}

}  // namespace quorvan::app
