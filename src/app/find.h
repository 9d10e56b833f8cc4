#pragma once
// Find in the open view: the items of a topic (its floors), the private messages, an activity
// tab or the help page that hold a text, which of them is current, and the marks that show
// each occurrence on screen. The functions are pure; App::find holds the state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace quorvan::app {

// Whether text holds needle, Latin letters in either case, everything else as it is. An empty
// needle is in every text.
bool containsFolded(std::string_view text, std::string_view needle);

// The indexes of the items that hold needle.
std::vector<std::int64_t> findInPosts(const std::vector<core::Post>& posts, std::string_view needle);
std::vector<std::int64_t> findInMessages(const std::vector<core::Message>& messages, std::string_view needle);
std::vector<std::int64_t> findInActivity(const std::vector<core::ActivityItem>& items, std::string_view needle);
// Lines as the screen shows them: their style sequences are not searched.
std::vector<std::int64_t> findInLines(const std::vector<std::string>& lines, std::string_view needle);

// A step through the hits (item indexes, ascending).
struct FindStep {
  std::size_t hit = 0;   // the index in hits
  bool wrapped = false;  // it went past the end (or the start) and came round
};
// The first hit at or after item from (from the first one round, when there is none).
FindStep firstHitFrom(const std::vector<std::int64_t>& hits, std::int64_t from);
// The next (forward) or the previous hit after current, round at either end.
FindStep stepHit(std::size_t count, std::size_t current, bool forward);

// line, a row as the views make it (text with style sequences and OSC 8 links), with every
// occurrence of needle in its text between on and off; the sequences stay as they were. A row
// whose text holds none comes back as it was.
std::string markMatches(std::string_view line, std::string_view needle, std::string_view on, std::string_view off);

// The status of a find: which hit of how many and how to go on ("第 3/17 处 · ..."), after the
// notice of a wrap.
std::string findStatus(std::size_t hit, std::size_t count, std::optional<bool> wrappedForward);
// What "no hit" says.
std::string findMissing(std::string_view needle);

// An active find: what was asked for, in which view of what (the view and, for a topic, its
// id and posts revision, as App::findScope makes them), the items that hold it and the
// current one. An empty needle is no find.
struct FindState {
  std::string needle;
  std::string scope;
  std::vector<std::int64_t> hits;
  std::size_t current = 0;
  bool active() const { return !needle.empty(); }
  void clear() { *this = FindState{}; }
};

}  // namespace quorvan::app
