// The front end's record: construction, selection count and the scrolling helpers.
#include <algorithm>

#include "app/state.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

using term::realTerminal;
using term::sanitize;

App New(client::Client& c) {
  App a;
  a.siteClient = &c;
  a.term = realTerminal();
  return a;
}

std::int64_t App::selCount() const {
  switch (view) {
    case View::topics: return static_cast<std::int64_t>(topics.size());
    case View::topic: return static_cast<std::int64_t>(posts.size());
    case View::messages: return static_cast<std::int64_t>(messages.size());
    case View::activity: return static_cast<std::int64_t>(activity.size());
    case View::help: break;
  }
  return 0;
}

std::int64_t App::viewportHeight() const { return std::max<std::int64_t>(3, height - 3); }

bool App::tooSmall() const {
  return windowWidth > 0 && windowHeight > 0 && (windowWidth < kMinWidth || windowHeight < kMinHeight);
}

void App::clampScroll() {
  if (scroll < 0) scroll = 0;
  const std::int64_t maxScroll = std::max<std::int64_t>(0, lineCount - viewportHeight());
  if (scroll > maxScroll) scroll = maxScroll;
}

void App::scrollBy(std::int64_t n) {
  scroll += n;
  clampScroll();
}

void App::scrollBottom() {
  scroll = std::int64_t{1} << 30;
  clampScroll();
}

void App::scrollToPost(std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(floorStarts.size())) return;
  scroll = floorStarts[static_cast<std::size_t>(i)];
  clampScroll();
}

void App::setPosts(std::vector<core::Post> p) {
  // A store write that waits for these posts gets them, rather than a copy made earlier.
  if (std::ranges::find(local.postsWaiting, postsRevision) != local.postsWaiting.end())
    local.postsHeld[postsRevision] = std::move(posts);
  posts = std::move(p);
  ++postsRevision;
}

// The status line shows site texts too (error bodies, the check-in answer), so it is made
// safe here; render does it again for a status assigned directly. An error body can be
// megabytes long: only what one line can show is kept, so that every frame stays cheap.
void App::setStatus(std::string s) {
  const int room = static_cast<int>(std::clamp<std::int64_t>(width, kStatusCells, 1 << 20));
  // No character takes more than 4 bytes; zero-width ones are allowed a generous share.
  const std::size_t maxBytes = static_cast<std::size_t>(room) * 16;
  bool cut = false;
  if (s.size() > maxBytes) {
    std::size_t at = maxBytes;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    s.resize(at);
    cut = true;
  }
  s = sanitize(s);
  if (cut && term::cellWidth(s) <= room) s += "…";
  status = term::clipRunes(s, room);
}

}  // namespace quorvan::app
