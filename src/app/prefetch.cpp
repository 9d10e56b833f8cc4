// Fetching the next page of a topic list ahead, on the background worker.
#include "app/prefetch.h"

#include <utility>

#include "app/state.h"

namespace quorvan::app {

namespace {

constexpr std::chrono::milliseconds kAwaitSlice{20};

}  // namespace

TopicsResult fetchListPage(client::Client& c, const Context& ctx, const ListPage& p) {
  switch (p.kind) {
    case ListKind::featured: return c.FeaturedTopics(ctx, p.page);
    case ListKind::footprints: return c.Footprints(ctx, p.page);
    case ListKind::forum: return c.ForumTopics(ctx, p.forumID, p.page);
    case ListKind::search: return c.Search(ctx, p.words, p.page);
    case ListKind::latest: break;
  }
  return c.Topics(ctx, p.page);
}

void PrefetchSlot::finish(TopicsResult got) {
  {
    const std::lock_guard lock(m_);
    got_ = std::move(got);
  }
  cv_.notify_all();
}

TopicsResult PrefetchSlot::await(const Context& ctx) {
  std::unique_lock lock(m_);
  while (!got_) {
    if (ctx.checkStop()) return core::failStopped();
    cv_.wait_for(lock, kAwaitSlice);
  }
  return *got_;
}

ListPage App::nextListPage() const {
  const bool searching = listKind == ListKind::search;
  return ListPage{listKind, shownList.forumID, shownList.page + 1, searching ? search.words : ""};
}

bool App::prefetchWanted() const {
  // A search list of the store's hits alone has no next page.
  const bool localResults = listKind == ListKind::search && search.localOnly;
  return prefetch.enabled && siteClient != nullptr && !local.offline && !loading && view == View::topics &&
         !topics.empty() && !localResults && prefetch.page != nextListPage();
}

void App::prefetchNextPage() {
  worker.cancel(kPrefetchGroup);
  const ListPage next = nextListPage();
  auto slot = std::make_shared<PrefetchSlot>();
  prefetch.page = next;
  prefetch.slot = slot;
  worker.submit(std::string(kPrefetchGroup),
                [c = siteClient, next, slot](const Context& ctx, std::stop_token) -> Worker::Completion {
                  slot->finish(fetchListPage(*c, ctx, next));
                  return {};  // the page key takes it from the slot
                });
}

TopicsResult App::fetchTopicList(const Context& ctx, const ListPage& p) {
  if (prefetch.page == p && prefetch.slot) {
    const std::shared_ptr<PrefetchSlot> slot = std::exchange(prefetch.slot, nullptr);
    TopicsResult got = slot->await(ctx);
    // A fetch ahead that failed is not the user's failure: the page is asked for again.
    if (got || ctx.cancelled()) return got;
  }
  return fetchListPage(*siteClient, ctx, p);
}

}  // namespace quorvan::app
