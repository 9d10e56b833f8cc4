#pragma once
// The next page of a topic list, fetched ahead. Once a list page is shown and the keyboard has
// been idle for a moment, the run loop asks the background worker for the page after it (once
// per page, one fetch at a time, never offline); the page key then takes the page from here,
// or waits for the fetch still running rather than asking the site again. Topics are never
// fetched ahead: opening one counts on the site, so only the user's own key does it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/records.h"

namespace quorvan::client {
class Client;
}

namespace quorvan::app {

enum class ListKind;

// One page of one topic list.
struct ListPage {
  ListKind kind{};
  std::string forumID;
  std::int64_t page = 0;
  std::string words;  // of a search list
  bool operator==(const ListPage&) const = default;
};

using TopicsResult = Result<std::vector<core::Topic>>;

// The page from the site: the client's operation for the list's kind.
TopicsResult fetchListPage(client::Client& c, const Context& ctx, const ListPage& p);

// The result of one fetch ahead, handed from the worker's thread to the run loop's.
class PrefetchSlot {
 public:
  void finish(TopicsResult got);
  // The result once it is there; while the fetch runs, waits for it and asks ctx to stop every
  // 20 ms (the stop keys): a stop gives the stopped error.
  TopicsResult await(const Context& ctx);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<TopicsResult> got_;
};

struct Prefetch {
  bool enabled = false;  // the launch switches it on from the configuration
  // How long the keyboard stays idle on a shown page before its next page is fetched.
  std::chrono::milliseconds idleAfter{500};
  std::optional<ListPage> page;  // the page fetched ahead (its fetch running or done)
  std::shared_ptr<PrefetchSlot> slot;
};

inline constexpr std::string_view kPrefetchGroup = "list-prefetch";

}  // namespace quorvan::app
