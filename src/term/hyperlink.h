#pragma once
// Hyperlinks (OSC 8): text between an opening sequence that names the target and the closing
// one opens the target when clicked, in terminals that know them; others show the text alone.
#include <string>
#include <string_view>

#include "term/sequence.h"

namespace quorvan::term {

// What every opening sequence begins with (the target and the terminator follow) and the
// closing sequence, which is the opening one without a target.
inline constexpr auto kLinkOpenStart = kOSC + Sequence("8;;");
inline constexpr auto kLinkClose = kLinkOpenStart + kST;

// The opening sequence of a link to target (which must hold no control byte).
std::string linkOpen(std::string_view target);
// Appends text as a link to target: opening sequence, text, closing sequence.
void appendLink(std::string& out, std::string_view target, std::string_view text);

}  // namespace quorvan::term
