#pragma once
// Keys in a burst of input: one call takes one key from a position, so that a control
// sequence (an arrow, a page or function key, a key with Ctrl/Shift/Alt, a mouse report) is
// always taken whole and never read as the letters it ends with.
#include <cstddef>
#include <string_view>

namespace quorvan::term {

// The bytes the control keys send, as the key tables compare them.
inline constexpr char32_t kCtrlC = 3;
inline constexpr char32_t kCtrlE = 5;
inline constexpr char32_t kCtrlH = 8;
inline constexpr char32_t kCtrlJ = 10;
inline constexpr char32_t kCtrlL = 12;
inline constexpr char32_t kEnter = 13;
inline constexpr char32_t kCtrlO = 15;
inline constexpr char32_t kCtrlP = 16;
inline constexpr char32_t kCtrlU = 21;
inline constexpr char32_t kCtrlX = 24;
inline constexpr char32_t kBackspace = 127;

enum class Key {
  byte,        // an ordinary byte: a character, a control key (Enter, Ctrl+C, ...), a UTF-8 byte
  escape,      // ESC that starts no sequence: at the end of the burst, or before a byte other than "[" or "O"
  up,          // ESC [ A, ESC O A
  down,        // ESC [ B, ESC O B
  right,       // ESC [ C, ESC O C
  left,        // ESC [ D, ESC O D
  home,        // ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~
  end,         // ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~
  pageUp,      // ESC [ 5 ~
  pageDown,    // ESC [ 6 ~
  del,         // ESC [ 3 ~
  pasteStart,  // ESC [ 200 ~ (bracketed paste begins)
  pasteEnd,    // ESC [ 201 ~ (bracketed paste ends)
  ignored,     // any other sequence: modified arrows, F1-F12, Insert, mouse reports, Alt with a sequence
};

struct KeyToken {
  Key key = Key::byte;
  std::size_t len = 1;  // bytes taken from the burst, at least 1
  char byte = 0;        // the byte of Key::byte; ESC for Key::escape
  bool cut = false;     // a sequence that the end of the burst cut off before its final byte
};

// The key that begins at pos (pos < burst.size()).
//
// - ESC "[" starts a control sequence, taken up to its final byte (0x40-0x7E) across parameter
//   and intermediate bytes (0x20-0x3F); any other byte ends it early, unfinished, and is not
//   taken. ESC "[" "[" x is the Linux console's F1-F5; ESC "[" "M" and three bytes is a legacy
//   mouse report.
// - ESC "O" x (with optional parameter bytes before x) is one key.
// - ESC before a sequence (ESC ESC "[" ...) is Alt with that key: one ignored key.
// - ESC at the end of the burst, or before any other byte, is Key::escape of length 1: the
//   caller decides (the key map drops it and reads the next byte as a key of its own; the
//   pickers and the editor cancel).
// - A sequence without its final byte at the end of the burst is one ignored key with cut set.
KeyToken nextKey(std::string_view burst, std::size_t pos);

}  // namespace quorvan::term
