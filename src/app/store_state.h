#pragma once
// What the local store adds to the front end's state: which views show a stored copy (and how
// old it is), whether the run is offline, the read state of the topics the run knows (behind
// the "+N" of a list and the floor a topic opens at), the writes that wait for the frame that
// shows their load, and the texts the user is told once.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/records.h"
#include "core/time.h"
#include "store/store.h"

namespace quorvan::app {

struct App;

// A store write, made after the frame that shows the load it keeps. It is given the state as
// it is then, so that a topic's write can take the posts from there instead of a copy.
using StoreWrite = std::function<Status(store::Store&, const App&)>;

// When the data each view shows was stored, while it is the stored copy and not a fresh load.
struct StoredCopies {
  std::optional<core::Time> topics;
  std::optional<core::Time> topic;
  std::optional<core::Time> messages;
  std::optional<core::Time> activity;
};

struct StoreState {
  // Lists and topics come from the store; what only the site can do is refused. A run asked to
  // be offline stays so. A run that fell offline because the site could not be reached at
  // start-up tries the site again on every load the user asks for, and is back online (both
  // flags clear) once the site answers.
  bool offline = false;
  bool fellOffline = false;
  // Loads are read from the store alone, without trying the site.
  bool storeOnly() const { return offline && !fellOffline; }
  void fallOffline() {
    offline = true;
    fellOffline = true;
  }
  // The site answered: a run that fell offline is online again. True when it was offline.
  bool siteAnswered() {
    if (!fellOffline) return false;
    offline = fellOffline = false;
    return true;
  }
  StoredCopies storedAt;
  // The read state of every topic the run knows one of: the entries of the lists shown (as the
  // store had them) and the topics read since (as they were written).
  std::unordered_map<std::string, store::ReadState> reads;
  // Store writes, made after the frame that shows the load they keep.
  std::vector<StoreWrite> writes;
  // The revisions of the posts (App::postsRevision) that a waiting write is to keep. Posts of
  // such a revision that leave the screen before the write (another topic opened in the same
  // burst of keys) are held here until it is made.
  std::vector<std::uint64_t> postsWaiting;
  std::map<std::uint64_t, std::vector<core::Post>> postsHeld;
  // The topic on screen and the floor selected in it: leaving the topic saves the floor.
  std::string readingID;
  std::int64_t readingFloor = 0;
  // Texts the user is told once, ahead of the status, after the next frame.
  std::vector<std::string> notices;
  bool troubleTold = false;  // a store read or write failed; the user hears of it once a run
  bool draftTroubleTold = false;  // drafts wait for a store that refused them again; told once
  // Texts for standard error once the terminal is given back: drafts the store would not take
  // even at the end of the run, with their text, so that the user can still take it away.
  std::vector<std::string> exitNotices;
  bool unreachable = false;  // the last failed operation could not reach the site at all
  // Floors may be waiting for their words to be indexed (those of an earlier run, or of the
  // writes since): a step of the index follows each frame until none is left.
  bool indexWaiting = true;
};

}  // namespace quorvan::app
