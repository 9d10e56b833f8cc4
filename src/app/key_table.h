#pragma once
// Every key of the program in one table: where it works, what it does, and what the help page
// says of it. The key map (keys.cpp), the editor (editor_keys.cpp) and the pickers look their
// keys up here, and the help page (help.cpp) is made from it.
#include <optional>
#include <string_view>
#include <vector>

#include "term/input_decoder.h"

namespace quorvan::app {

enum class View;

// Where a key is read, as a set of bits: the views of the screen, and the editor and the
// pickers, which read keys while they are open.
using KeyPlaces = unsigned;
inline constexpr KeyPlaces kInTopics = 1u << 0;
inline constexpr KeyPlaces kInTopic = 1u << 1;
inline constexpr KeyPlaces kInMessages = 1u << 2;
inline constexpr KeyPlaces kInActivity = 1u << 3;
inline constexpr KeyPlaces kInHelp = 1u << 4;
inline constexpr KeyPlaces kInEditor = 1u << 5;
inline constexpr KeyPlaces kInPicker = 1u << 6;
// While a find is active in the view on screen: its keys come before the view's.
inline constexpr KeyPlaces kInFind = 1u << 7;
inline constexpr KeyPlaces kInLists = kInTopics | kInMessages | kInActivity;
inline constexpr KeyPlaces kInViews = kInLists | kInTopic;

KeyPlaces placeOf(View v);

enum class KeyAction {
  // The views (keys.cpp).
  quit, redraw, open, openHelp, back, reload, selectNext, selectPrevious, scrollDown, scrollUp, screenDown, screenUp,
  top, bottom, previousPage, nextPage, forumFilter, featured, footprints, messages, notifications, activityTab,
  checkin, reply, newTopic, message, jumpFloor, copyLink, openLink, togglePictures, find,
  // An active find.
  findNext, findPrevious, endFind,
  // The help view.
  closeHelp, lineDown, lineUp,
  // The editor (editor_keys.cpp).
  submit, newLine, emoji, preview, outsideEditor, dropMention, clear, cursorLeft, cursorRight, cursorUp, cursorDown, lineHome,
  lineEnd, deleteBefore, deleteAfter,
  // The pickers (pickers.cpp); Esc cancels there as in the editor.
  choose, pickPrevious, pickNext, cancel,
};

// One key: a control sequence's key (an arrow, a page key, Esc), or one character.
struct KeyChord {
  term::Key key = term::Key::byte;
  char32_t ch = 0;  // Key::byte only
  bool operator==(const KeyChord&) const = default;
};

// The sections of the help page, in the order it shows them.
enum class HelpSection { none, general, topicList, topicView, editor, activity };
inline constexpr HelpSection kHelpSections[] = {HelpSection::general, HelpSection::topicList, HelpSection::topicView,
                                                HelpSection::editor, HelpSection::activity};
std::string_view helpSectionTitle(HelpSection s);

struct KeyEntry {
  std::vector<KeyChord> keys;
  KeyPlaces where = 0;
  KeyAction action = KeyAction::quit;
  // The entry's row on the help page: the keys as its key column shows them, and what it says.
  // An entry without a label has no row of its own.
  HelpSection section = HelpSection::none;
  std::string_view label;
  std::string_view text;
};

// The table. No key is bound twice in one place.
const std::vector<KeyEntry>& keyTable();

// What the key of e does in place (one bit), if anything.
std::optional<KeyAction> keyAction(KeyPlaces place, const term::InputEvent& e);

}  // namespace quorvan::app
