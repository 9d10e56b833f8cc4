// The keyboard as events: keys taken whole (term/keys.h), UTF-8 characters, bracketed pastes,
// mouse reports and the terminal's answers (term/replies.h), with what a read cut off held back
// for the next read or the end of a wait.
#include "term/input_decoder.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/decimal.h"
#include "core/utf8text.h"
#include "term/sequence.h"

namespace quorvan::term {

namespace {

constexpr std::string_view kPasteEnd = csi<'~', 201>;

// Length of the longest proper prefix of marker that data[from..] ends with.
std::size_t markerTail(std::string_view data, std::size_t from, std::string_view marker) {
  const std::size_t avail = data.size() - from;
  for (std::size_t len = std::min(marker.size() - 1, avail); len > 0; --len) {
    if (data.ends_with(marker.substr(0, len))) return len;
  }
  return 0;
}

// Bytes a UTF-8 sequence with this lead byte takes; 0 for a byte that leads none.
std::size_t sequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Length of a UTF-8 character at the end of data[from..] that lacks its last bytes.
std::size_t cutCharacterTail(std::string_view data, std::size_t from) {
  const std::size_t n = data.size();
  for (std::size_t back = 1; back <= 3 && back <= n - from; ++back) {
    const auto b = static_cast<unsigned char>(data[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back for the lead
    return sequenceLength(b) > back ? back : 0;
  }
  return 0;
}

// A key at the end of the bytes that more bytes may still finish or change.
bool cutOff(std::string_view b, std::size_t i, const KeyToken& k) {
  if (k.cut) return true;
  if (k.key == Key::escape) {
    // A lone ESC may begin a sequence, ESC "O" waits for the key byte that follows it, and
    // ESC before either may be Alt with a sequence key.
    std::string_view rest = b.substr(i + 1);
    if (rest.starts_with(kEsc)) rest.remove_prefix(1);
    return rest.empty() || rest == "O";
  }
  return k.key == Key::byte && cutCharacterTail(b, i) == b.size() - i;
}

InputEvent eventOf(InputEvent::Kind kind, std::string text = {}) {
  InputEvent e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

bool wholeInteger(std::string_view s, std::int64_t& v) {
  const auto n = s.starts_with('+') ? std::nullopt : parseDecimal(s);
  if (n) v = *n;
  return n.has_value();
}

// What an SGR mouse report says (ESC "[<" button ";" column ";" row, "M" or "m"): the wheel
// (buttons 64 and 65 with no modifier, pressed: -1 up, +1 down), any other report, or neither
// (nullopt: not a report with three whole numbers that fit).
struct SgrMouse {
  int wheel = 0;
  MouseReport report;
};
std::optional<SgrMouse> sgrMouseOf(std::string_view seq) {
  if (!seq.starts_with("\x1b[<") || !(seq.ends_with('M') || seq.ends_with('m'))) return std::nullopt;
  const bool released = seq.back() == 'm';
  std::string_view body = seq.substr(3, seq.size() - 4);
  std::int64_t values[3] = {};
  for (int k = 0; k < 3; ++k) {
    const std::size_t semi = k < 2 ? body.find(';') : body.size();
    if (semi == std::string_view::npos) return std::nullopt;
    if (!wholeInteger(body.substr(0, semi), values[k]) || values[k] < 0 || values[k] > 1 << 20) return std::nullopt;
    body.remove_prefix(k < 2 ? semi + 1 : semi);
  }
  const auto code = static_cast<int>(values[0]);
  SgrMouse out;
  if (!released && (code == 64 || code == 65)) {
    out.wheel = code == 64 ? -1 : 1;
    return out;
  }
  MouseReport& m = out.report;
  m.shift = (code & 4) != 0;
  m.alt = (code & 8) != 0;
  m.ctrl = (code & 16) != 0;
  m.button = code & ~(4 | 8 | 16 | 32);
  m.action = released ? MouseReport::Action::release
             : (code & 32) != 0 ? MouseReport::Action::drag
                                : MouseReport::Action::press;
  m.column = static_cast<int>(values[1]);
  m.row = static_cast<int>(values[2]);
  return out;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes) {
  pending_.append(bytes);
  decode(false);
  waitForMore_ = !pending_.empty() || !paste_.empty();
}

void InputDecoder::flush() {
  decode(true);
  waitForMore_ = false;
}

std::optional<InputEvent> InputDecoder::take() {
  if (queue_.empty()) return std::nullopt;
  InputEvent e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

std::deque<InputEvent> InputDecoder::setAside() { return std::exchange(queue_, {}); }

void InputDecoder::putBack(std::deque<InputEvent> events) {
  queue_.insert(queue_.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
}

void InputDecoder::decode(bool atEnd) {
  const std::string_view b = pending_;
  std::size_t i = 0;
  while (i < b.size()) {
    if (inPaste_) {
      const std::size_t m = b.find(kPasteEnd, i);
      if (m != std::string_view::npos) {
        paste_.append(b.substr(i, m - i));
        if (!paste_.empty()) queue_.push_back(eventOf(InputEvent::Kind::paste, std::move(paste_)));
        paste_.clear();
        inPaste_ = false;
        i = m + kPasteEnd.size();
        continue;
      }
      // No end marker yet: everything is text but a tail that may begin the marker or that
      // cuts a character in two.
      std::size_t keep = markerTail(b, i, kPasteEnd);
      if (keep == 0) keep = cutCharacterTail(b, i);
      paste_.append(b.substr(i, b.size() - keep - i));
      i = b.size() - keep;
      break;
    }
    if (b[i] == kEsc) {
      const ReplyScan answer = scanReply(b, i);
      if (answer.state == ReplyScan::State::partial) break;  // held, through a flush too
      if (answer.state == ReplyScan::State::whole) {
        InputEvent e = eventOf(InputEvent::Kind::reply, std::string(b.substr(i, answer.len)));
        e.reply = parseReply(e.text);
        queue_.push_back(std::move(e));
        i += answer.len;
        continue;
      }
      if (answer.state == ReplyScan::State::broken) {
        // What began as an answer and cannot be one: one key that does nothing.
        InputEvent e = eventOf(InputEvent::Kind::key, std::string(b.substr(i, answer.len)));
        e.key = Key::ignored;
        queue_.push_back(std::move(e));
        i += answer.len;
        continue;
      }
      if (!atEnd && replyMayStart(b, i)) break;
      if (i + 1 < b.size() && b[i + 1] == kEsc && scanReply(b, i + 1).state != ReplyScan::State::none) {
        // Esc typed just before an answer came: the key, then the answer (not Alt with it).
        InputEvent e = eventOf(InputEvent::Kind::key, std::string(1, kEsc));
        e.key = Key::escape;
        e.ch = static_cast<char32_t>(kEsc);
        queue_.push_back(std::move(e));
        ++i;
        continue;
      }
    }
    const KeyToken k = nextKey(b, i);
    if (!atEnd && cutOff(b, i, k)) break;
    if (k.key == Key::pasteStart) {
      inPaste_ = true;
      i += k.len;
      continue;
    }
    InputEvent e;
    std::size_t len = k.len;
    if (k.key == Key::byte) {
      const auto byte = static_cast<unsigned char>(k.byte);
      e.ch = byte;
      if (byte >= 0x80) {
        const Rune r = decodeRune(b, i);
        if (!(r.cp == 0xFFFD && r.len == 1)) {
          e.ch = r.cp;
          len = r.len;
        }
      }
    } else if (k.key == Key::escape) {
      e.key = Key::escape;
      e.ch = static_cast<char32_t>(kEsc);
    } else if (const std::optional<SgrMouse> m = sgrMouseOf(b.substr(i, k.len))) {
      if (m->wheel != 0) {
        e.kind = InputEvent::Kind::wheel;
        e.wheel = m->wheel;
      } else {
        e.kind = InputEvent::Kind::mouse;
        e.mouse = m->report;
      }
    } else {
      e.key = k.key;
    }
    e.text = std::string(b.substr(i, len));
    queue_.push_back(std::move(e));
    i += len;
  }
  pending_.erase(0, i);
  if (atEnd && inPaste_ && !paste_.empty()) {
    queue_.push_back(eventOf(InputEvent::Kind::paste, std::move(paste_)));
    paste_.clear();
  }
}

void InputDecoder::readError(Error e) {
  flush();
  error_ = std::move(e);
}

InputDecoder::Notice InputDecoder::readFrom(const Terminal& t, std::size_t max) {
  auto in = t.readBurst(max);
  if (!in) {
    readError(std::move(in.error()));
    return Notice::none;
  }
  if (in->resized) return Notice::resized;
  if (in->woken) return Notice::woken;
  feed(in->bytes);
  return Notice::none;
}

Result<InputEvent> InputDecoder::next(const Terminal& t, std::size_t max) {
  for (;;) {
    if (auto e = take()) return std::move(*e);
    if (!ahead_.empty()) {
      // The next read ahead becomes the read in hand.
      queue_ = std::move(ahead_.front());
      ahead_.pop_front();
      continue;
    }
    if (error_) return std::unexpected(*std::exchange(error_, std::nullopt));
    if (holding() && !(t.inputWithin && t.inputWithin(kContinuationWait))) {
      flush();
      continue;
    }
    switch (readFrom(t, max)) {
      case Notice::resized: return eventOf(InputEvent::Kind::resize);
      case Notice::woken: return eventOf(InputEvent::Kind::wake);
      case Notice::none: break;
    }
  }
}

Result<std::size_t> InputDecoder::readAhead(const Terminal& t, std::size_t max) {
  std::deque<InputEvent> inHand = std::exchange(queue_, {});
  std::size_t count = 0;
  // What a read (or the end of the wait for its cut-off rest) gave joins the reads ahead.
  const auto keep = [&](bool sameRead) {
    if (queue_.empty()) return;
    count += queue_.size();
    if (sameRead && !ahead_.empty()) {
      std::ranges::move(queue_, std::back_inserter(ahead_.back()));
      queue_.clear();
    } else {
      ahead_.push_back(std::exchange(queue_, {}));
    }
  };
  while (!error_) {
    const std::chrono::nanoseconds wait = holding() ? kContinuationWait : std::chrono::nanoseconds(0);
    if (!t.inputWithin || !t.inputWithin(wait)) {
      if (!holding()) break;
      flush();
      keep(true);
      continue;
    }
    switch (readFrom(t, max)) {
      case Notice::resized: queue_.push_back(eventOf(InputEvent::Kind::resize)); break;
      case Notice::woken: queue_.push_back(eventOf(InputEvent::Kind::wake)); break;
      case Notice::none: break;
    }
    keep(false);
  }
  keep(true);  // what a read error flushed
  queue_ = std::move(inHand);
  if (error_) return std::unexpected(*error_);
  return count;
}

std::size_t InputDecoder::aheadCount() const {
  std::size_t n = 0;
  for (const auto& read : ahead_) n += read.size();
  return n;
}

std::vector<InputEvent> decodeAll(std::string_view bytes) {
  InputDecoder d;
  d.feed(bytes);
  d.flush();
  std::vector<InputEvent> out;
  while (auto e = d.take()) out.push_back(std::move(*e));
  return out;
}

}  // namespace quorvan::term
