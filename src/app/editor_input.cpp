// The editor's input between reads: bracketed pastes and cut tails.
#include "app/editor.h"
#include "core/utf8text.h"
#include "term/fd_input.h"

namespace quorvan::app {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Length of the longest proper prefix of marker that data ends with, looking at data[from..].
std::size_t markerTail(std::string_view data, std::size_t from, std::string_view marker) {
  const std::size_t avail = data.size() - from;
  for (std::size_t len = std::min(marker.size() - 1, avail); len > 0; --len) {
    if (data.ends_with(marker.substr(0, len))) return len;
  }
  return 0;
}

// Length of a UTF-8 character at the end of data[from..] that lacks its last bytes.
std::size_t cutCharacterTail(std::string_view data, std::size_t from) {
  const std::size_t n = data.size();
  for (std::size_t back = 1; back <= 3 && back <= n - from; ++back) {
    const auto b = static_cast<unsigned char>(data[n - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back for the lead
    const std::size_t need = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    return need > back ? back : 0;
  }
  return 0;
}

// Length of an escape sequence at the end of data[from..] that lacks its final byte.
std::size_t cutSequenceTail(std::string_view data, std::size_t from) {
  const std::size_t esc = data.rfind('\x1b');
  if (esc == std::string_view::npos || esc < from) return 0;
  return term::escapeSequenceIncomplete(data.substr(esc)) ? data.size() - esc : 0;
}

}  // namespace

std::vector<EditorInput::Piece> EditorInput::feed(std::string_view burst, bool full) {
  std::string data = std::move(held_);
  held_.clear();
  data.append(burst);
  std::vector<Piece> pieces;
  auto push = [&](bool pasted, std::size_t from, std::size_t to) {
    if (to > from) pieces.push_back({pasted, data.substr(from, to - from)});
  };
  std::size_t i = 0;
  while (i < data.size()) {
    const std::string_view marker = inPaste_ ? kPasteEnd : kPasteStart;
    const std::size_t m = data.find(marker, i);
    if (m != std::string::npos) {
      push(inPaste_, i, m);
      inPaste_ = !inPaste_;
      i = m + marker.size();
      continue;
    }
    // No marker in the rest. Hold back a tail that may be the start of one; a full read may also
    // have cut an escape sequence or a character in two. Inside a paste nothing is a key, so its
    // tail can always wait for the next read.
    std::size_t keep = markerTail(data, i, marker);
    if (!inPaste_ && !full && keep < 3) keep = 0;  // ESC and ESC "[" alone are keys of their own
    if (keep == 0 && !inPaste_ && full) keep = cutSequenceTail(data, i);
    if (keep == 0 && (inPaste_ || full)) keep = cutCharacterTail(data, i);
    push(inPaste_, i, data.size() - keep);
    held_ = data.substr(data.size() - keep);
    break;
  }
  return pieces;
}

std::u32string pastedRunes(std::string_view bytes, bool multiLine, bool& afterCR) {
  std::u32string out;
  out.reserve(bytes.size());
  const char32_t lineBreak = multiLine ? U'\n' : U' ';
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool wasCR = afterCR;
    afterCR = false;
    if (b == '\r') {
      out.push_back(lineBreak);
      afterCR = true;
      ++i;
    } else if (b == '\n') {
      if (!wasCR) out.push_back(lineBreak);
      ++i;
    } else if (b == '\t') {
      out.push_back(U'\t');
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      ++i;
    } else {
      const Rune r = decodeRune(bytes, i);
      out.push_back(r.cp == 0xFFFD && r.len == 1 ? char32_t{b} : r.cp);
      i += r.len;
    }
  }
  return out;
}

}  // namespace quorvan::app
