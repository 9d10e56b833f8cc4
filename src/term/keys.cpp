// Keys in a burst of input, each control sequence taken whole (ECMA-48 form: ESC "[", parameter
// and intermediate bytes, one final byte; ESC "O" and one byte).
#include "term/keys.h"

#include "term/sequence.h"

namespace quorvan::term {

namespace {


bool isFinal(char c) { return c >= 0x40 && c <= 0x7E; }
bool isParameter(char c) { return c >= 0x20 && c <= 0x3F; }

KeyToken token(Key key, std::size_t len, bool cut = false) { return KeyToken{key, len, 0, cut}; }

// The cursor keys and Home/End by the final byte alone, as both CSI and SS3 send them; the
// other SS3 finals (F1-F4 as P..S, the keypad in application mode) are ignored.
Key letterKey(char final) {
  switch (final) {
    case 'A': return Key::up;
    case 'B': return Key::down;
    case 'C': return Key::right;
    case 'D': return Key::left;
    case 'H': return Key::home;
    case 'F': return Key::end;
    default: return Key::ignored;
  }
}

Key csiKey(std::string_view params, char final) {
  if (params.empty()) return letterKey(final);
  if (final != '~') return Key::ignored;
  if (params == "1" || params == "7") return Key::home;
  if (params == "4" || params == "8") return Key::end;
  if (params == "3") return Key::del;
  if (params == "5") return Key::pageUp;
  if (params == "6") return Key::pageDown;
  if (params == "200") return Key::pasteStart;
  if (params == "201") return Key::pasteEnd;
  return Key::ignored;
}

Key ss3Key(std::string_view params, char final) { return params.empty() ? letterKey(final) : Key::ignored; }

// ESC "O" is a sequence only with a parameter or final byte after it; otherwise it is Alt+O.
bool startsSequence(std::string_view b, std::size_t pos) {
  if (pos + 1 >= b.size() || b[pos] != kEsc) return false;
  if (b[pos + 1] == '[') return true;
  return b[pos + 1] == 'O' && pos + 2 < b.size() && (isParameter(b[pos + 2]) || isFinal(b[pos + 2]));
}

// The sequence at pos, which startsSequence has accepted.
KeyToken sequence(std::string_view b, std::size_t pos) {
  const std::size_t n = b.size();
  const bool csi = b[pos + 1] == '[';
  std::size_t i = pos + 2;
  if (csi && i < n && b[i] == '[') {
    // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
    return i + 1 < n ? token(Key::ignored, 4) : token(Key::ignored, n - pos, true);
  }
  if (csi && i < n && b[i] == 'M') {
    // A legacy mouse report: ESC [ M and three raw bytes (button, column, row).
    return n - pos >= 6 ? token(Key::ignored, 6) : token(Key::ignored, n - pos, true);
  }
  const std::size_t paramStart = i;
  while (i < n && isParameter(b[i])) ++i;
  if (i == n) return token(Key::ignored, n - pos, true);
  // A byte that cannot be part of the sequence ends it, unfinished; that byte is not taken.
  if (!isFinal(b[i])) return token(Key::ignored, i - pos);
  const std::string_view params = b.substr(paramStart, i - paramStart);
  return token(csi ? csiKey(params, b[i]) : ss3Key(params, b[i]), i + 1 - pos);
}

}  // namespace

KeyToken nextKey(std::string_view b, std::size_t pos) {
  if (b[pos] != kEsc) return KeyToken{Key::byte, 1, b[pos], false};
  if (startsSequence(b, pos)) return sequence(b, pos);
  if (startsSequence(b, pos + 1)) {
    // Alt with a sequence key (ESC ESC [ A from some terminals): one key, and not one the
    // front end maps.
    const KeyToken inner = sequence(b, pos + 1);
    return token(Key::ignored, inner.len + 1, inner.cut);
  }
  return KeyToken{Key::escape, 1, kEsc, false};
}

}  // namespace quorvan::term
