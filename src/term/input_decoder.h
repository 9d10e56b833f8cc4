#pragma once
// The keyboard as events. One decoder turns the bytes the terminal sends into keys, pasted
// texts, mouse reports (the wheel, and buttons pressed, released or dragged) and the terminal's answers to its questions, and reads them
// through the terminal seam, where resize notices and wake notices come in too. What a read
// cuts off (an escape sequence without its last bytes, part of a UTF-8 character, a paste
// whose end marker has not come, an answer without its end) is held back until the next read
// finishes it or a short wait for it runs out. Input read while the program is busy with
// something else (a site operation that the user may stop) is read ahead: kept, read by read,
// behind the read in hand, and handed out after it as the reads it came in.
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

// A mouse report other than the wheel's, in the SGR form: ESC "[<" button ";" column ";" row,
// then "M" (pressed, or moved with a button held) or "m" (released).
struct MouseReport {
  enum class Action { press, release, drag };
  Action action = Action::press;
  // The button without the modifier and motion bits: 0 left, 1 middle, 2 right, 3 none (a
  // release in some terminals), 64 and above the wheel's buttons with a modifier held, or others.
  int button = 0;
  int column = 0;  // 1-based, as the terminal counts
  int row = 0;     // 1-based
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
  enum class Kind {
    key,     // one key: a character or control byte (Key::byte), Esc, or a control sequence
    paste,   // text between the bracketed-paste markers, markers not included
    wheel,   // a mouse-wheel report (SGR form: ESC "[<" 64 or 65 ";" column ";" row "M")
    mouse,   // any other whole SGR mouse report (a click, a release, a drag); no key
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
  MouseReport mouse;    // Kind::mouse: what it says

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
  // Whether events of the read in hand are queued (not those read ahead).
  bool queued() const { return !queue_.empty(); }
  std::optional<InputEvent> take();

  // What is queued belongs to the read in hand. A modal part that closes drops the rest of its
  // read; one opened from another sets the opener's rest aside and puts it back when it closes,
  // so that each reads input of its own, as when it opened. Reads ahead are not part of it:
  // they are input still to come, for whichever part reads next.
  void dropQueued() { queue_.clear(); }
  std::deque<InputEvent> setAside();
  void putBack(std::deque<InputEvent> events);

  // ---- reading through the seam ----
  // The next event: a queued one, else what the next reads give (a resize notice and a wake
  // notice are events).
  // While a tail is held, the seam's inputWithin waits kContinuationWait for more; a read error
  // comes after the events of what was held back.
  Result<InputEvent> next(const Terminal& t, std::size_t max);
  // Reads the input waiting now ahead, without blocking except for the short wait for the rest
  // of a cut-off key: each read's events (resize and wake notices as events) are kept behind the
  // read in hand and those read ahead before, for next to hand out later. Gives the number of
  // events read ahead now, or the read error (the end of input included), which next still gives
  // out after every event before it.
  Result<std::size_t> readAhead(const Terminal& t, std::size_t max);
  // The events read ahead and not handed out yet, in order.
  std::size_t aheadCount() const;
  // Drops the events read ahead up to and including the last one that matches; true when one did.
  template <class Pred>
  bool dropAheadThroughLast(Pred matches);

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
  std::deque<std::deque<InputEvent>> ahead_;  // reads ahead, oldest first, each never empty
  std::optional<Error> error_;  // a read error, reported after the events before it
};

template <class Pred>
bool InputDecoder::dropAheadThroughLast(Pred matches) {
  for (std::size_t r = ahead_.size(); r-- > 0;) {
    std::deque<InputEvent>& read = ahead_[r];
    for (std::size_t i = read.size(); i-- > 0;) {
      if (!matches(read[i])) continue;
      // What the user typed goes; what the terminal said (answers, notices) stays.
      const auto typed = [](const InputEvent& e) {
        return e.kind == InputEvent::Kind::key || e.kind == InputEvent::Kind::paste ||
               e.kind == InputEvent::Kind::wheel || e.kind == InputEvent::Kind::mouse;
      };
      std::deque<std::deque<InputEvent>> kept;
      for (std::size_t k = 0; k <= r; ++k) {
        std::deque<InputEvent> rest;
        const std::size_t last = k == r ? i : ahead_[k].size() - 1;
        for (std::size_t j = 0; j < ahead_[k].size(); ++j)
          if (j > last || !typed(ahead_[k][j])) rest.push_back(std::move(ahead_[k][j]));
        if (!rest.empty()) kept.push_back(std::move(rest));
      }
      for (std::size_t k = r + 1; k < ahead_.size(); ++k) kept.push_back(std::move(ahead_[k]));
      ahead_ = std::move(kept);
      return true;
    }
  }
  return false;
}

// Every event of bytes taken as one whole read: fed, then flushed (nothing more comes).
std::vector<InputEvent> decodeAll(std::string_view bytes);

}  // namespace quorvan::term
