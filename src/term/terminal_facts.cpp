// The terminal's answers folded into one record.
#include "term/terminal_facts.h"

#include "term/queries.h"

namespace quorvan::term {

void TerminalFacts::note(const TerminalReply& reply) {
  answered = true;
  switch (reply.kind) {
    case TerminalReply::Kind::deviceAttributes:
      deviceAttributesSeen = true;
      deviceAttributes = reply.attributes;
      break;
    case TerminalReply::Kind::background: background = reply.colour; break;
    case TerminalReply::Kind::kittyGraphics:
      // Answers to pictures of our own carry their ids; only the query's says what it can.
      if (reply.kittyID == kKittyQueryID) kittyGraphics = reply.kittyOK;
      break;
    case TerminalReply::Kind::cellPixels:
      if (reply.pixels.height > 0 && reply.pixels.width > 0) cellPixels = reply.pixels;
      break;
    case TerminalReply::Kind::windowPixels:
      if (reply.pixels.height > 0 && reply.pixels.width > 0) windowPixels = reply.pixels;
      break;
    case TerminalReply::Kind::other: break;
  }
}

}  // namespace quorvan::term
