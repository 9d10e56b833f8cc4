// The floors a topic named but did not send along (API mode), fetched on the worker once the
// topic shows, a batch at a time, and put among the others on the run loop's thread.
#include <algorithm>

#include "app/state.h"

namespace quorvan::app {

namespace {
constexpr std::string_view kFloorsGroup = "topic-floors";
}  // namespace

void App::stopMoreFloors() { worker.cancel(kFloorsGroup); }

void App::fetchMoreFloors(const std::vector<core::PostRef>& more, std::int64_t failed) {
  if (failed > 0) setStatus(std::string(kSomeFloorsFailed));
  client::Client* site = siteClient;
  const std::string id = topic.ID;
  for (std::size_t i = 0; i < more.size(); i += client::kPostBatch) {
    std::vector<core::PostRef> refs(more.begin() + static_cast<std::ptrdiff_t>(i),
                                    more.begin() + static_cast<std::ptrdiff_t>(std::min(more.size(), i + client::kPostBatch)));
    // The job touches nothing of the state: it fetches, and its completion puts the floors in.
    worker.submit(std::string(kFloorsGroup),
                  [this, site, id, refs = std::move(refs)](const Context& ctx, std::stop_token) -> Worker::Completion {
                    auto batch = site->MorePosts(ctx, id, refs);
                    return [this, id, asked = refs.size(), batch = std::move(batch)]() mutable {
                      takeMoreFloors(id, asked, std::move(batch));
                    };
                  });
  }
}

void App::takeMoreFloors(const std::string& id, std::size_t asked, Result<client::PostBatch> batch) {
  if (topic.ID != id) return;  // another topic is open by now
  // The selected floor stays selected, where it is on the screen, whatever comes before it.
  const bool shown = view == View::topic;
  const std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(sel, 0));
  const std::string selID = shown && at < posts.size() ? posts[at].ID : std::string();
  const std::int64_t offset = shown && at < floorStarts.size() ? floorStarts[at] - scroll : 0;
  std::int64_t failed = 0;
  std::vector<core::Post> merged = posts;
  client::takeBatch(merged, failed, asked, std::move(batch));
  setPosts(std::move(merged));
  keepTopic();
  if (failed > 0) setStatus(std::string(kSomeFloorsFailed));
  if (selID.empty()) return;
  auto now = std::ranges::find(posts, selID, &core::Post::ID);
  const auto moved = static_cast<std::int64_t>(now - posts.begin());
  if (now == posts.end() || moved == sel) return;
  sel = moved;
  layout();
  scroll = floorStarts[static_cast<std::size_t>(sel)] - offset;
  clampScroll();
}

}  // namespace quorvan::app
