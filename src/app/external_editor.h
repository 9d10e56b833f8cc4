#pragma once
// Writing the editor's text in the user's own editor ($VISUAL, else $EDITOR, else vi): the
// text goes to a private temporary file, the editor gets the terminal, and the file's text
// comes back when it exits.
#include <string>
#include <string_view>

#include "app/browser.h"
#include "core/error.h"

namespace quorvan::app {

// The command that edits file: sh runs "$VISUAL" (else "$EDITOR", else vi) with the file as an
// argument of its own: `sh -c '$VISUAL "$1"' sh FILE`. The shell reads the variable from the
// environment and splits it into words, so it may carry arguments ("code -w"), and neither its
// value nor the file's name is ever part of the command text. visual and editor are those
// variables' values (null when unset; one set to nothing counts as unset). shown is what an
// error calls the editor: the variable's value, or vi.
struct EditorCommand {
  BrowserCommand command;
  std::string shown;
  bool operator==(const EditorCommand&) const = default;
};
EditorCommand editorCommand(const char* visual, const char* editor, const std::string& file);

// The text as the editor left it, without the line break that editors end a file with (one
// "\n", or "\r\n").
std::string editedText(std::string text);

// Writes text (and a line break after it) to a new private file (mode 0600, in $TMPDIR, else /tmp), runs the editor of the
// environment on it with the terminal lent (lend), reads the file back and removes it, however
// the editor ended. An error, and no text, when the file cannot be made or read back, or the
// editor cannot start or fails (a status other than 0, a signal).
Result<std::string> editExternally(std::string_view text, const LendTerminal& lend);

}  // namespace quorvan::app
