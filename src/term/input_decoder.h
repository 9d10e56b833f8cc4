#pragma once
// The keyboard as events. One decoder turns the bytes the terminal sends into keys, pasted
// texts, mouse-wheel reports and the terminal's answers to its questions, and reads them
// through the terminal seam, where resize notices and wake notices come in too. What a read
// cuts off (an escape sequence without its last bytes, part of a UTF-8 character, a paste
// whose end marker has not come, an answer without its end) is held back until the next read
// finishes it or a short wait for it runs out.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "term/keys.h"
#include "term/replies.h"
#include "term/terminal_seam.h"

namespace quorvan::term {

struct InputEvent {
  enum class Kind {
    key,     // one key: a character or control byte (Key::byte), Esc, or a control sequence
    paste,   // text between the bracketed-paste markers, markers not included
    wheel,   // a mouse-wheel report (SGR form: ESC "[<" 64 or 65 ";" column ";" row "M")
    resize,  // the window changed size; no key
    reply,   // the terminal answered one of its questions (term/replies.h); no key
    wake,    // work done in the background is ready to be taken (Terminal::wake); no key
  };
  Kind kind = Kind::key;
  Key key = Key::byte;  // Kind::key: which key (Key::pasteStart never comes: it opens a paste)
  // Key::byte: the character. A whole UTF-8 sequence is its code point; a byte that starts no
  // valid sequence stands for the code point of its own value (byte 233 is U+00E9). Key::escape: 27.
  char32_t ch = 0;
  // Kind::key: the bytes the key took. Kind::paste: the pasted bytes. Kind::reply: the answer's bytes.
  std::string text;
  int wheel = 0;  // Kind::wheel: -1 up (button 64), +1 down (button 65)
  TerminalReply reply;  // Kind::reply: what it says

  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // How long the rest of a cut-off key, character or paste may lag behind what came of it.
  static constexpr std::chrono::milliseconds kContinuationWait{20};

  // ---- decoding (no input or output) ----
  // One read's bytes: the events they complete are queued, a cut-off tail is held back.
  void feed(std::string_view bytes);
  // The wait for the rest ran out. A held-back key comes out as it stands: a lone ESC is Esc,
  // ESC "O" is Esc and "O", an unfinished sequence one ignored key, part of a character its
  // bytes one by one. An open paste gives out the text it has so far and stays open (a
  // possible start of its end marker and a cut character stay held). An answer that has begun
  // (ESC "]" and a digit, ESC "_G", ESC "[?") stays held as well, whenever its end comes (a
  // byte that cannot belong to it ends it as one ignored key, and so does its length limit):
  // no key is made of its bytes.
  void flush();
  // True when something read is held back that more input may finish: wait, then flush.
  bool holding() const { return waitForMore_; }
  bool inPaste() const { return inPaste_; }
  bool queued() const { return !queue_.empty(); }
  std::optional<InputEvent> take();

  // What is queued belongs to the read in hand. A modal part that closes drops the rest of its
  // read; one opened from another sets the opener's rest aside and puts it back when it closes,
  // so that each reads input of its own, as when it opened.
  void dropQueued() { queue_.clear(); }
  std::deque<InputEvent> setAside();
  void putBack(std::deque<InputEvent> events);

  // ---- reading through the seam ----
  // The next event: a queued one, else what the next reads give (a resize notice and a wake
  // notice are events).
  // While a tail is held, the seam's inputWithin waits kContinuationWait for more; a read error
  // comes after the events of what was held back.
  Result<InputEvent> next(const Terminal& t, std::size_t max);
  // Every event that the input waiting now gives, without blocking except for the short wait
  // for the rest of a cut-off key. Resize and wake notices are not looked for. An error (the end of
  // input included) comes when nothing came before it.
  Result<std::vector<InputEvent>> waiting(const Terminal& t, std::size_t max);

 private:
  void decode(bool atEnd);
  void readError(Error e);
  // One read of the terminal: its bytes fed, or its error kept for after the events before
  // it; or the notice the read gave instead.
  enum class Notice { none, resized, woken };
  Notice readFrom(const Terminal& t, std::size_t max);

  std::string pending_;  // bytes read and not yet given out as events
  std::string paste_;    // the open paste's text so far
  bool inPaste_ = false;
  bool waitForMore_ = false;
  std::deque<InputEvent> queue_;
  std::optional<Error> error_;  // a read error, reported after the events before it
};

// Every event of bytes taken as one whole read: fed, then flushed (nothing more comes).
std::vector<InputEvent> decodeAll(std::string_view bytes);

}  // namespace quorvan::term
