// The site search: its list page with the words as q, or the JSON:API's filter[q].
#include "client/client.h"
#include "client/demo_data.h"
#include "core/ascii_case.h"
#include "core/utf8text.h"

namespace quorvan::client {

Result<std::vector<core::Topic>> Client::Search(const Context& ctx, const std::string& words, std::int64_t page) {
  const std::string q(core::trimSpace(words));
  if (q.empty()) return std::vector<core::Topic>{};
  if (demo) {
    // The demo's topics whose title or author holds the words as typed (Latin letters in either case).
    std::vector<core::Topic> found;
    if (page > 1) return found;
    const std::string needle = core::lowerASCII(q);
    for (core::Topic& t : demoTopics()) {
      if (core::lowerASCII(t.Title).find(needle) != std::string::npos ||
          core::lowerASCII(t.Author).find(needle) != std::string::npos)
        found.push_back(std::move(t));
    }
    return found;
  }
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  if (cfg.APIMode) return apiSearch(ctx, q, page);
  const std::string path = cfg.Endpoints.Search.empty() ? "/" : cfg.Endpoints.Search;
  return topicsPage(ctx, path + (path.find('?') == std::string::npos ? "?" : "&") + "q=" + queryEscape(q), page);
}

}  // namespace quorvan::client
