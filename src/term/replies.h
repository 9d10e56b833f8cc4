#pragma once
// The terminal's answers to the questions of term/queries.h, as they arrive among the keys:
// where one begins and ends in the input, and what it says. The input decoder hands each over
// whole as a reply, never as the keys its bytes would spell.
//
//   device attributes   ESC "[?" numbers separated by ";" "c"
//   background colour   ESC "]11;rgb:" r "/" g "/" b, ended by BEL or ESC "\"
//   kitty graphics      ESC "_G" keys ";" message ESC "\" ("i=31;OK", or an error)
//   cell pixels         ESC "[6;" height ";" width "t"
//   window pixels       ESC "[4;" height ";" width "t"
//
// Any other string (ESC "]" and a digit, ESC "_G") or private control sequence (ESC "[?") is
// an answer too, of a kind not read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvan::term {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

struct PixelSize {
  int height = 0;
  int width = 0;
  bool operator==(const PixelSize&) const = default;
};

struct TerminalReply {
  enum class Kind { deviceAttributes, background, kittyGraphics, cellPixels, windowPixels, other };
  Kind kind = Kind::other;
  std::vector<int> attributes;  // deviceAttributes: the numbers after "?", in order
  Rgb colour;                   // background, scaled to 8 bits a component
  int kittyID = 0;              // kittyGraphics: the "i=" of the answer (0 when none)
  bool kittyOK = false;         // kittyGraphics: the message is "OK"
  PixelSize pixels;             // cellPixels, windowPixels
  bool operator==(const TerminalReply&) const = default;
};

// What the input at pos holds, as far as answers go.
struct ReplyScan {
  enum class State {
    none,     // no answer begins here (keys, or a start too short to tell: see below)
    partial,  // an answer begins here and the input ends before it does: more input finishes it
    whole,    // an answer of len bytes
    broken,   // an answer began, but the byte after its first len bytes cannot belong to it
  };
  State state = State::none;
  std::size_t len = 0;
};

// Answers longer than this are no answers to our questions: what was held of one is given up.
inline constexpr std::size_t kMaxReplyLength = 1024;

// Looks at the input from pos (input[pos] is ESC). ESC "]" or ESC "_" at the very end, and the
// start of a control sequence up to its first parameter byte, are none: keys begin that way too.
ReplyScan scanReply(std::string_view input, std::size_t pos);
// True when the start of a string answer (ESC "]", ESC "_", ESC "_G") ends the input: more
// input may make it one, so it waits as a cut-off key does.
bool replyMayStart(std::string_view input, std::size_t pos);
// What a whole answer (as scanReply measured it) says; one not read is Kind::other.
TerminalReply parseReply(std::string_view seq);

// The colour of an X colour text "rgb:r/g/b" (or "rgba:r/g/b/a"), each component of 1 to 4
// hex digits, scaled to 8 bits; false when the text is not one.
bool parseXColour(std::string_view text, Rgb& out);

}  // namespace quorvan::term
