// Reading a topic from the site (a JSON answer or the HTML page) and completing the result.
#include <nlohmann/json.hpp>

#include "client/client.h"
#include "core/records_json.h"
#include "parse/readers.h"

namespace quorvan::client {
namespace {

// {"topic": {...}, "posts": [...]}; members may be absent or null.
Result<TopicPage> decodeTopicAnswer(const nlohmann::json& j, const Context* stop) {
  TopicPage page;
  if (j.is_null()) return page;
  if (!j.is_object()) return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into topic answer");
  if (const auto* t = memberCI(j, "topic")) {
    auto head = decodeTopic(*t);
    if (!head) return std::unexpected(head.error());
    page.topic = std::move(*head);
  }
  if (const auto* p = memberCI(j, "posts")) {
    auto posts = decodeList<Post>(*p, decodePost, stop);
    if (!posts) return std::unexpected(posts.error());
    page.posts = std::move(*posts);
  }
  return page;
}

}  // namespace

Result<TopicPage> Client::topicPage(const Context& ctx, const std::string& id) {
  // The whole topic comes in one answer: no floor or page parameter.
  auto answer = request(ctx, "GET", endpoint(cfg.Endpoints.Topic, id), "", "");
  if (!answer) return std::unexpected(answer.error());
  return readTopicAnswer(id, *answer);
}

Result<TopicPage> readTopicAnswer(const std::string& id, const Answer& answer) {
  // A topic's answer is the largest there is: the stop keys are asked between the steps of
  // reading it too, not only while it downloads and parses.
  auto j = answerJSON(answer);
  if (!j) return std::unexpected(j.error());
  if (*j) {
    auto page = decodeTopicAnswer(**j, answer.budget.ctx);
    if (answerStopped(answer)) return failStopped();
    if (page) return normalizeTopicResult(id, std::move(page->posts), std::move(page->topic));
    // Only a bare topic record: its head as given, no floors.
    if (auto head = decodeTopic(**j)) return TopicPage{std::move(*head), {}};
  }
  auto html = readPage(answer);
  if (!html) return std::unexpected(html.error());
  if (answerStopped(answer)) return failStopped();
  TopicPage page = parse::parseTopicHTML(**html);
  if (answerStopped(answer)) return failStopped();
  return normalizeTopicResult(id, std::move(page.posts), std::move(page.topic));
}

TopicPage normalizeTopicResult(const std::string& id, std::vector<Post> posts, core::Topic head) {
  if (head.ID.empty()) head.ID = id;
  if (head.URL.empty()) head.URL = "/topic/" + id;
  for (std::size_t i = 0; i < posts.size(); ++i) {
    Post& p = posts[i];
    p.TopicID = id;
    if (p.Floor == 0) p.Floor = static_cast<std::int64_t>(i) + 1;
    if (p.URL.empty()) p.URL = "/topic/" + id + "?floor=" + std::to_string(p.Floor);
    p.Content = parse::expandEndpointRefs(p.Content);
  }
  return TopicPage{std::move(head), std::move(posts)};
}

}  // namespace quorvan::client
