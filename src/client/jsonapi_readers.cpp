// Readers of the discussion list and single-discussion documents.
#include "client/jsonapi.h"
#include "core/json_text.h"

namespace quorvan::client {

using nlohmann::json;

namespace {

// The head of a discussion resource, as both readers build it.
core::Topic discussionHead(const jsonapiDoc& doc, const jsonapiResource& r) {
  core::Topic t;
  t.ID = r.ID;
  t.Title = r.str("title");
  t.Replies = r.num("commentCount");
  t.Views = r.num("participantCount");
  t.Pinned = r.boolean("isSticky");
  if (auto users = r.refs("user"); !users.empty()) {
    t.AuthorID = users.front().ID;
    t.Author = doc.userName(users.front().ID);
  }
  t.URL = "/topic/" + r.ID;
  if (auto tags = r.refs("tags"); !tags.empty()) t.Category = doc.tagName(tags.front().ID);
  return t;
}

// The document's "data" as the given shape; an absent member fails like an empty input would.
Result<json> primaryData(const jsonapiDoc& doc) {
  if (!doc.Data) return fail("json: unexpected end of JSON input");
  return *doc.Data;
}

}  // namespace

Time parseAPITime(std::string_view text) {
  if (text.empty()) return Time{};
  return parseRFC3339(text).value_or(Time{});
}

Result<std::vector<core::Topic>> parseDiscussionsDoc(std::string_view bytes, const Context* stop) {
  auto doc = decodeJSONAPIDoc(bytes, stop);
  if (!doc) return std::unexpected(doc.error());
  auto data = primaryData(*doc);
  if (!data) return std::unexpected(data.error());
  std::vector<jsonapiResource> resources;
  if (!data->is_null()) {
    if (!data->is_array()) return fail("json: cannot unmarshal " + std::string(data->type_name()) + " into []jsonapiResource");
    for (const auto& e : *data) {
      if (stoppedAt(resources.size(), stop)) return std::unexpected(jsonStoppedError());
      auto r = decodeJSONAPIResource(e);
      if (!r) return std::unexpected(r.error());
      resources.push_back(std::move(*r));
    }
  }
  std::vector<core::Topic> out;
  for (const auto& r : resources) {
    if (r.Type != "discussions") continue;
    auto t = discussionHead(*doc, r);
    t.UpdatedAt = parseAPITime(r.str("lastPostedAt"));
    out.push_back(std::move(t));
  }
  return out;
}

Result<TopicPage> parseDiscussionDoc(std::string_view bytes, const Context* stop) {
  auto doc = decodeJSONAPIDoc(bytes, stop);
  if (!doc) return std::unexpected(doc.error());
  auto data = primaryData(*doc);
  if (!data) return std::unexpected(data.error());
  auto d = decodeJSONAPIResource(*data);
  if (!d) return std::unexpected(d.error());

  TopicPage page;
  page.topic = discussionHead(*doc, *d);
  const std::vector<jsonapiRef> refs = d->refs("posts");
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (stoppedAt(i, stop)) return std::unexpected(jsonStoppedError());
    const jsonapiRef& ref = refs[i];
    const auto* p = doc->includedBy("posts", ref.ID);
    if (!p) continue;  // the site did not send this post along
    Post post;
    post.ID = p->ID;
    post.TopicID = d->ID;
    post.Content = p->str("content");
    post.Floor = p->num("number");
    if (auto users = p->refs("user"); !users.empty()) {
      post.AuthorID = users.front().ID;
      post.Author = doc->userName(users.front().ID);
    }
    post.URL = "/topic/" + d->ID + "?floor=" + std::to_string(post.Floor);
    post.CreatedAt = parseAPITime(p->str("createdAt"));
    page.posts.push_back(std::move(post));
  }
  return page;
}

}  // namespace quorvan::client
