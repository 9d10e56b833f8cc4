// The terminal's answers among the keys: measured in the input, then read.
#include "term/replies.h"

#include <optional>

#include "core/decimal.h"
#include "term/sequence.h"

namespace quorvan::term {

namespace {

constexpr char kBel = 7;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return digitValue(c, true) >= 0; }
int hexValue(char c) { return digitValue(c, true); }

// A count or size in an answer: digits only, and small enough for an int.
std::optional<int> number(std::string_view s) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the cast below loses nothing.
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (!isDigit(c)) return std::nullopt;
  return static_cast<int>(*parseDecimal(s));
}

// The fields of s between the separators.
std::vector<std::string_view> split(std::string_view s, char sep) {
  // The fields are views into the storage of s. There is at least one: an empty s gives one empty
  // field, and "6;;9" gives "6", "" and "9".
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

ReplyScan scanned(ReplyScan::State state, std::size_t len) { return ReplyScan{state, len}; }

// A string answer whose text begins at from: printable ASCII up to BEL or ESC "\".
ReplyScan scanString(std::string_view in, std::size_t pos, std::size_t from) {
  for (std::size_t j = from; j < in.size(); ++j) {
    // The terminator has to begin within the first kMaxReplyLength bytes counted from pos, so an
    // answer that never ends cannot stay partial for good.
    if (j - pos >= kMaxReplyLength) return scanned(ReplyScan::State::broken, j - pos);
    const char c = in[j];
    if (c == kBel) return scanned(ReplyScan::State::whole, j + 1 - pos);
    if (c == kEsc) {
      // The ESC may be the first half of the terminator; only the next byte can tell, so the
      // answer stays partial until then.
      if (j + 1 == in.size()) return scanned(ReplyScan::State::partial, in.size() - pos);
      if (in[j + 1] == '\\') return scanned(ReplyScan::State::whole, j + 2 - pos);
      // The length stops short of this ESC, which may open a sequence of its own.
      return scanned(ReplyScan::State::broken, j - pos);
    }
    // Bytes above 0x7F fail this test whether char is signed (they are negative) or unsigned.
    if (c < 0x20 || c > 0x7E) return scanned(ReplyScan::State::broken, j - pos);
  }
  return scanned(ReplyScan::State::partial, in.size() - pos);
}

bool isParameter(char c) { return c >= 0x20 && c <= 0x3F; }
bool isFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// A private control sequence (ESC "[?"), which no key sends.
ReplyScan scanPrivate(std::string_view in, std::size_t pos) {
  // Starts after ESC "[?". When nothing follows yet, the loop is skipped and the answer is partial
  // with a length of 3.
  for (std::size_t j = pos + 3; j < in.size(); ++j) {
    if (j - pos >= kMaxReplyLength) return scanned(ReplyScan::State::broken, j - pos);
    if (isFinal(in[j])) return scanned(ReplyScan::State::whole, j + 1 - pos);
    if (!isParameter(in[j])) return scanned(ReplyScan::State::broken, j - pos);
  }
  return scanned(ReplyScan::State::partial, in.size() - pos);
}

// The pixel sizes: "6;" or "4;" height ";" width "t" after ESC "[".
std::optional<PixelSize> pixelSize(std::string_view params, char which) {
  const std::vector<std::string_view> f = split(params, ';');
  // The first field must be exactly the one character asked for: "6;18;9" with '6' gives height 18
  // and width 9, while "06;18;9" gives nothing.
  if (f.size() != 3 || f[0].size() != 1 || f[0][0] != which) return std::nullopt;
  const auto h = number(f[1]);
  const auto w = number(f[2]);
  if (!h || !w) return std::nullopt;
  return PixelSize{*h, *w};
}

// A complete control sequence ESC "[" params "t" that answers a pixel-size question.
ReplyScan scanPixels(std::string_view in, std::size_t pos) {
  std::size_t j = pos + 2;
  while (j < in.size() && j - pos < 32 && (isDigit(in[j]) || in[j] == ';')) ++j;
  // A sequence cut off here is none, not partial, because keys begin with ESC "[" and digits too.
  if (j == in.size() || in[j] != 't') return {};
  const std::string_view params = in.substr(pos + 2, j - pos - 2);
  if (!pixelSize(params, '6') && !pixelSize(params, '4')) return {};
  return scanned(ReplyScan::State::whole, j + 1 - pos);
}

// A component of an X colour: 1 to 4 hex digits, scaled to 0-255.
std::optional<std::uint8_t> component(std::string_view s) {
  // One to four digits keep the shift below within 16 bits and max above zero, so the division is
  // defined.
  if (s.empty() || s.size() > 4) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (!isHex(c)) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(hexValue(c));
  }
  const unsigned max = (1u << (4 * s.size())) - 1;
  // max is the largest value of that many digits, and adding half of it rounds to nearest: "8"
  // gives (8 * 255 + 7) / 15 = 136, "8000" gives 128.
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

TerminalReply kittyReply(std::string_view body) {
  TerminalReply r;
  r.kind = TerminalReply::Kind::kittyGraphics;
  // Without a ";" the whole body is read as keys and kittyOK stays false.
  const std::size_t semi = body.find(';');
  for (std::string_view key : split(body.substr(0, semi), ',')) {
    if (key.starts_with("i="))
      if (auto id = number(key.substr(2))) r.kittyID = *id;
  }
  r.kittyOK = semi != std::string_view::npos && body.substr(semi + 1) == "OK";
  return r;
}

// The text of a string answer, without its introducer and its terminator.
std::string_view stringBody(std::string_view seq, std::size_t introducer) {
  // seq must be at least introducer bytes long, which holds for what scanReply measured as whole.
  seq.remove_prefix(introducer);
  if (seq.ends_with(kST.view())) seq.remove_suffix(kST.size());
  else if (seq.ends_with(kBel)) seq.remove_suffix(1);
  return seq;
}

}  // namespace

ReplyScan scanReply(std::string_view in, std::size_t pos) {
  // Three bytes are needed to tell the kinds apart; replyMayStart covers a string introducer that
  // ends the input after two.
  if (pos + 2 >= in.size() || in[pos] != kEsc) return {};
  const char kind = in[pos + 1];
  const char next = in[pos + 2];
  if (kind == ']' && isDigit(next)) return scanString(in, pos, pos + 2);
  if (kind == '_' && next == 'G') return scanString(in, pos, pos + 3);
  if (kind == '[' && next == '?') return scanPrivate(in, pos);
  if (kind == '[') return scanPixels(in, pos);
  return {};
}

bool replyMayStart(std::string_view in, std::size_t pos) {
  // The length test comes first and guards both indexings.
  return pos + 2 == in.size() && in[pos] == kEsc && (in[pos + 1] == ']' || in[pos + 1] == '_');
}

TerminalReply parseReply(std::string_view seq) {
  TerminalReply r;
  if (seq.starts_with(kOSC.view())) {
    const std::string_view body = stringBody(seq, kOSC.size());
    // parseXColour writes the colour only on success, so an unreadable one leaves the reply at its
    // defaults, Kind::other included.
    if (body.starts_with("11;") && parseXColour(body.substr(3), r.colour)) r.kind = TerminalReply::Kind::background;
    return r;
  }
  // The extra byte skipped is the "G" that scanReply requires after ESC "_".
  if (seq.starts_with(kAPC.view())) return kittyReply(stringBody(seq, kAPC.size() + 1));
  // The size check keeps seq.size() - 3 below from wrapping around.
  if (seq.size() < 3 || !seq.starts_with(kCSI.view())) return r;
  const char final = seq.back();
  const std::string_view params = seq.substr(2, seq.size() - 3);
  if (params.starts_with('?')) {
    if (final != 'c') return r;
    r.kind = TerminalReply::Kind::deviceAttributes;
    // Fields that are not numbers are dropped: "?62;4;" gives 62 and 4.
    for (std::string_view f : split(params.substr(1), ';'))
      if (auto v = number(f)) r.attributes.push_back(*v);
    return r;
  }
  if (final != 't') return r;
  if (auto cell = pixelSize(params, '6')) {
    r.kind = TerminalReply::Kind::cellPixels;
    r.pixels = *cell;
  } else if (auto window = pixelSize(params, '4')) {
    r.kind = TerminalReply::Kind::windowPixels;
    r.pixels = *window;
  }
  return r;
}

bool parseXColour(std::string_view text, Rgb& out) {
  std::size_t parts = 3;
  if (text.starts_with("rgb:")) {
    text.remove_prefix(4);
  } else if (text.starts_with("rgba:")) {
    text.remove_prefix(5);
    parts = 4;
  } else {
    return false;
  }
  const std::vector<std::string_view> f = split(text, '/');
  // The exact count makes f[3] exist whenever parts is 4.
  if (f.size() != parts) return false;
  const auto r = component(f[0]);
  const auto g = component(f[1]);
  const auto b = component(f[2]);
  // The alpha component must be well formed, but its value is not used.
  if (!r || !g || !b || (parts == 4 && !component(f[3]))) return false;
  // Assigned last, so out is untouched on failure. "rgb:1e1e/ffff/0000" gives 30, 255, 0.
  out = Rgb{*r, *g, *b};
  return true;
}

}  // namespace quorvan::term
