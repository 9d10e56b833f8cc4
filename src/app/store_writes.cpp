// The store's writes, made after the frame that shows the load they keep, so that writing never
// delays what the user waits for; the floor of a topic saved when the user leaves it; and the
// texts told once (a store that could not be opened, the first failed read or write).
#include <utility>

#include "app/open_position.h"
#include "app/reltime.h"
#include "app/state.h"

namespace quorvan::app {

void App::queueStoreWrite(StoreWrite write) {
  if (store.writable()) local.writes.push_back(std::move(write));
}

const std::vector<core::Post>* App::postsOfRevision(std::uint64_t revision) const {
  if (revision == postsRevision) return &posts;
  const auto held = local.postsHeld.find(revision);
  return held == local.postsHeld.end() ? nullptr : &held->second;
}

void App::noteStoreTrouble(const Error& e) {
  if (local.troubleTold) return;
  local.troubleTold = true;
  local.notices.push_back(e.message);
}

void App::trackReading(bool quitting) {
  const bool reading = !quitting && view == View::topic && !topic.ID.empty() && sel >= 0 &&
                       sel < static_cast<std::int64_t>(posts.size());
  const std::string id = reading ? topic.ID : std::string();
  if (!local.readingID.empty() && local.readingID != id && store.writable()) {
    const auto known = local.reads.find(local.readingID);
    if (known != local.reads.end()) known->second.lastFloor = local.readingFloor;
    queueStoreWrite([left = local.readingID, floor = local.readingFloor](store::Store& s, const App&) {
      return s.saveLastFloor(left, floor);
    });
  }
  local.readingID = id;
  local.readingFloor = reading ? floorNumberAt(posts, static_cast<std::size_t>(sel)) : 0;
}

void App::flushStoreWrites() {
  const bool writing = !local.writes.empty();
  for (auto& write : std::exchange(local.writes, {})) {
    if (auto st = write(store, *this); !st) noteStoreTrouble(st.error());
  }
  local.postsWaiting.clear();
  local.postsHeld.clear();
  // Drafts the store refused go with the next write (they would wait out its busy time-out
  // again, so not after every frame).
  if (writing && drafts.unwritten()) {
    if (auto st = drafts.retry(store); !st) {
      const std::string told =
          drafts.unwrittenDrafts().empty() ? draftNotClearedText(st.error()) : draftNotKeptText(st.error());
      if (!local.draftTroubleTold) local.notices.push_back(told + "，退出时再试");
      local.draftTroubleTold = true;
    } else {
      local.draftTroubleTold = false;
    }
  }
}

void App::afterFrame() {
  trackReading();
  flushStoreWrites();
  if (local.notices.empty()) return;
  std::string told;
  for (const std::string& n : std::exchange(local.notices, {})) told += n + " · ";
  setStatus(status.empty() ? told.substr(0, told.size() - 4) : told + status);
  render();
}

void App::finishStore() {
  trackReading();  // the topic on screen, if it came since the last frame
  trackReading(true);
  // The last chance for drafts the store refused (with the last writes, or else on their own);
  // what it still refuses is handed to the user.
  const bool withWrites = !local.writes.empty();
  flushStoreWrites();
  if (!drafts.unwritten()) return;
  const Status st =
      withWrites && drafts.lastRefusal() ? Status(std::unexpected(*drafts.lastRefusal())) : drafts.retry(store);
  if (!st) {
    if (const auto left = drafts.unwrittenDrafts(); !left.empty())
      local.exitNotices.push_back(unkeptDraftsText(st.error(), left));
    if (drafts.unwrittenClears()) local.exitNotices.push_back(draftNotClearedText(st.error()));
  }
}

}  // namespace quorvan::app
