/*
 * Prints View and ListKind values as words, so that a failed gtest comparison names the
 * enumerator. The operators stand in quorvan::app so that argument-dependent lookup finds them
 * from gtest's printer.
 */
#pragma once
// Readable names of the front end's enums in test failure messages.
#include <ostream>

#include "app/state.h"

namespace quorvan::app {

inline std::ostream& operator<<(std::ostream& os, View v) {
  switch (v) {
    case View::topics: return os << "topics";
    case View::topic: return os << "topic";
    case View::messages: return os << "messages";
    case View::activity: return os << "activity";
    case View::help: return os << "help";
  }
  // Reached only by a value that matches no case, which prints as its number, such as View(9).
  return os << "View(" << static_cast<int>(v) << ")";
}

inline std::ostream& operator<<(std::ostream& os, ListKind k) {
  switch (k) {
    case ListKind::latest: return os << "latest";
    case ListKind::featured: return os << "featured";
    case ListKind::footprints: return os << "footprints";
    case ListKind::forum: return os << "forum";
    case ListKind::search: return os << "search";
  }
  return os << "ListKind(" << static_cast<int>(k) << ")";
}

}  // namespace quorvan::app
