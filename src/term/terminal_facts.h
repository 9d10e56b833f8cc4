#pragma once
// What the terminal said about itself in answer to the start-up questions (term/queries.h),
// gathered from the replies as they come. Nothing waits for them: every field keeps its
// "not known" value until its answer is in, and a terminal that never answers leaves the
// record as it began.
#include <optional>
#include <vector>

#include "term/replies.h"

namespace quorvan::term {

struct TerminalFacts {
  bool answered = false;                  // some answer came
  bool deviceAttributesSeen = false;      // the last question's answer came: the rest are in
  std::vector<int> deviceAttributes;      // the numbers of that answer
  std::optional<Rgb> background;          // the background colour
  bool kittyGraphics = false;             // the kitty graphics query was answered "OK"
  std::optional<PixelSize> cellPixels;    // one character cell
  std::optional<PixelSize> windowPixels;  // the window's text area

  // Takes in what one reply says; a reply of a kind not read only counts as an answer.
  void note(const TerminalReply& reply);
  bool operator==(const TerminalFacts&) const = default;
};

}  // namespace quorvan::term
