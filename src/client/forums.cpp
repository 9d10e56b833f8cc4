// The boards a new topic can be posted to, as the site's new-topic page offers them.
#include "client/client.h"
#include "client/demo_data.h"
#include "parse/readers.h"

namespace quorvan::client {

Result<std::vector<Forum>> Client::Forums(const Context& ctx) {
  if (demo) return demoForums();
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  const std::string pagePath = cfg.Endpoints.NewTopic.empty() ? "/topic_edit" : cfg.Endpoints.NewTopic;
  auto page = request(ctx, "GET", pagePath, "", "");
  if (!page) return std::unexpected(page.error());
  auto html = readPage(*page);
  if (!html) return std::unexpected(html.error());
  auto forums = parse::parseForumsHTML(**html);
  if (!forums.empty()) return forums;

  // Some site themes keep the board choice on the home page only.
  if (auto home = request(ctx, "GET", "/", "", "")) {
    auto homeHTML = readPage(*home);
    if (!homeHTML) return std::unexpected(homeHTML.error());
    forums = parse::parseForumsHTML(**homeHTML);
  }
  if (!forums.empty()) return forums;
  return fail("发帖页面没有可选板块");
}

}  // namespace quorvan::client
