// The posts a topic named but did not send along, fetched by id in batches.
#include <algorithm>

#include "client/client.h"
#include "client/jsonapi.h"
#include "parse/readers.h"

namespace quorvan::client {

// Every ref goes into one request, so the caller bounds the list; nextPostBatch passes at most
// kPostBatch. On success the posts found plus missing add up to the number of refs.
Result<PostBatch> Client::MorePosts(const Context& ctx, const std::string& topicID, const std::vector<PostRef>& refs) {
  if (demo) return PostBatch{{}, static_cast<std::int64_t>(refs.size())};  // the demo's topics come whole
  PostBatch out;
  // Without refs the filter would be sent empty, so this returns before waiting for a turn.
  if (refs.empty()) return out;
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  std::string path = "/api/posts?filter[id]=";
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i > 0) path += ',';
    // Escaping each id by itself keeps the commas between them as separators.
    path += queryEscape(refs[i].ID);
  }
  auto a = request(ctx, "GET", path, "", "");
  if (!a) return std::unexpected(a.error());
  if (!isJSONAnswer(*a)) {
    return fail("JSON:API 返回非 JSON（Content-Type: " + a->contentType + "），可能是 Cloudflare 拦截");
  }
  auto got = parsePostsDoc(a->body, topicID, a->budget.ctx, a->budget.time);
  if (!got) return std::unexpected(got.error());
  // In the order asked for, whatever the answer's; ids it left out (or sent twice) count once.
  for (const PostRef& ref : refs) {
    auto it = std::find_if(got->begin(), got->end(), [&](const Post& p) { return p.ID == ref.ID; });
    if (it == got->end()) {
      ++out.missing;
      continue;
    }
    Post p = std::move(*it);
    // Erasing drops the moved-from post, so it cannot match again: with refs 7, 7 and one post 7
    // in the answer, the second ref counts as missing.
    got->erase(it);
    // The link embeds the floor, so both are filled in together; mergeFloors later places the post
    // by that floor.
    if (p.Floor == 0) {
      p.Floor = ref.Floor;
      p.URL = "/topic/" + topicID + "?floor=" + std::to_string(p.Floor);
    }
    p.Content = parse::expandEndpointRefs(p.Content);
    out.posts.push_back(std::move(p));
  }
  return out;
}

Status Client::nextPostBatch(const Context& ctx, TopicPage& page, const std::vector<std::int64_t>& near) {
  const std::size_t n = std::min(page.more.size(), kPostBatch);
  if (n == 0) return {};
  for (std::int64_t floor : near) {
    // The refs are in the topic's order, so their places rise.
    auto from = std::ranges::find_if(page.more, [&](const PostRef& r) { return r.Floor >= floor; });
    // A floor below 1 or past the last ref is passed over and the next one in near is tried; if
    // none fits, the batch starts at the front.
    if (floor < 1 || from == page.more.end()) continue;
    // Refs before the wanted floor move to the back and are not lost: floors 10, 20, 30, 40 with
    // near 25 become 30, 40, 10, 20.
    std::rotate(page.more.begin(), from, page.more.end());
    break;
  }
  std::vector<PostRef> refs(page.more.begin(), page.more.begin() + static_cast<std::ptrdiff_t>(n));
  // The refs leave the page before the fetch, so a failed batch is not asked for again by the next
  // call.
  page.more.erase(page.more.begin(), page.more.begin() + static_cast<std::ptrdiff_t>(n));
  auto batch = MorePosts(ctx, page.topic.ID, refs);
  // Only a stop ends the call with an error; any other failure becomes a count in failedFloors.
  if (!batch && ctx.checkStop()) return std::unexpected(batch.error());
  takeBatch(page.posts, page.failedFloors, n, std::move(batch));
  return {};
}

void mergeFloors(std::vector<Post>& posts, std::vector<Post> batch) {
  for (Post& p : batch) {
    // This needs posts already sorted by floor. A post whose floor is taken goes after the one
    // there, so nothing is replaced.
    auto at = std::upper_bound(posts.begin(), posts.end(), p.Floor,
                               [](std::int64_t floor, const Post& q) { return floor < q.Floor; });
    posts.insert(at, std::move(p));
  }
}

void takeBatch(std::vector<Post>& posts, std::int64_t& failed, std::size_t asked, Result<PostBatch> batch) {
  if (!batch) {
    // A failed batch has no missing count of its own, so all the refs asked for count as failed.
    failed += static_cast<std::int64_t>(asked);
    return;
  }
  failed += batch->missing;
  mergeFloors(posts, std::move(batch->posts));
}

}  // namespace quorvan::client
