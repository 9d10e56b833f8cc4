// Readers of the discussion list and single-discussion documents.
#include <time.h>

#include <algorithm>

#include "client/jsonapi.h"
#include "core/json_text.h"
#include "parse/readers.h"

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

// Reads the rendered HTML of a document's posts, all of them within one bound of the thread's
// processor time (a document of a thousand posts must not take a second for each).
class BodyReader {
 public:
  BodyReader(const Context* stop, std::chrono::nanoseconds time) : stop_(stop), time_(time), start_(cpuTime()) {}

  // The post's text; the error only when the user stopped the reading. A body that cannot be
  // read (too complex, out of time) says so in the floor's place.
  Result<std::string> text(const jsonapiResource& post) {
    if (std::string content = post.str("content"); !content.empty()) return content;
    const std::string html = post.str("contentHtml");
    if (html.empty()) return std::string();
    std::chrono::nanoseconds left{};
    if (time_.count() > 0) left = std::max(time_ - (cpuTime() - start_), std::chrono::nanoseconds(1));
    auto read = parse::fragmentText(html, parse::ParseBudget{stop_, left});
    if (read) return std::move(*read);
    if (stop_ && stop_->checkStop()) return std::unexpected(jsonStoppedError());
    return "[" + read.error().message + "]";
  }

 private:
  static std::chrono::nanoseconds cpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }

  const Context* stop_;
  std::chrono::nanoseconds time_;
  std::chrono::nanoseconds start_;
};

// A post resource as a floor of the discussion topicID.
Result<Post> readPost(const jsonapiDoc& doc, const jsonapiResource& p, const std::string& topicID, BodyReader& bodies) {
  Post post;
  post.ID = p.ID;
  post.TopicID = topicID;
  auto text = bodies.text(p);
  if (!text) return std::unexpected(text.error());
  post.Content = std::move(*text);
  post.Floor = p.num("number");
  if (auto users = p.refs("user"); !users.empty()) {
    post.AuthorID = users.front().ID;
    post.Author = doc.userName(users.front().ID);
  }
  post.URL = "/topic/" + topicID + "?floor=" + std::to_string(post.Floor);
  post.CreatedAt = parseAPITime(p.str("createdAt"));
  return post;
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

Result<TopicPage> parseDiscussionDoc(std::string_view bytes, const Context* stop, std::chrono::nanoseconds htmlTime) {
  auto doc = decodeJSONAPIDoc(bytes, stop);
  if (!doc) return std::unexpected(doc.error());
  auto data = primaryData(*doc);
  if (!data) return std::unexpected(data.error());
  auto d = decodeJSONAPIResource(*data);
  if (!d) return std::unexpected(d.error());

  TopicPage page;
  page.topic = discussionHead(*doc, *d);
  BodyReader bodies(stop, htmlTime);
  const std::vector<jsonapiRef> refs = d->refs("posts");
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (stoppedAt(i, stop)) return std::unexpected(jsonStoppedError());
    const jsonapiRef& ref = refs[i];
    const auto* p = doc->includedBy("posts", ref.ID);
    if (!p) {
      // Named but not sent along: fetched afterwards, by id.
      page.more.push_back(PostRef{ref.ID, static_cast<std::int64_t>(i) + 1});
      continue;
    }
    auto post = readPost(*doc, *p, d->ID, bodies);
    if (!post) return std::unexpected(post.error());
    page.posts.push_back(std::move(*post));
  }
  return page;
}

Result<std::vector<Post>> parsePostsDoc(std::string_view bytes, const std::string& topicID, const Context* stop,
                                        std::chrono::nanoseconds htmlTime) {
  auto doc = decodeJSONAPIDoc(bytes, stop);
  if (!doc) return std::unexpected(doc.error());
  auto data = primaryData(*doc);
  if (!data) return std::unexpected(data.error());
  std::vector<Post> out;
  if (data->is_null()) return out;
  if (!data->is_array()) return fail("json: cannot unmarshal " + std::string(data->type_name()) + " into []jsonapiResource");
  BodyReader bodies(stop, htmlTime);
  std::size_t i = 0;
  for (const auto& e : *data) {
    if (stoppedAt(i++, stop)) return std::unexpected(jsonStoppedError());
    auto r = decodeJSONAPIResource(e);
    if (!r) return std::unexpected(r.error());
    if (r->Type != "posts") continue;
    auto post = readPost(*doc, *r, topicID, bodies);
    if (!post) return std::unexpected(post.error());
    out.push_back(std::move(*post));
  }
  return out;
}

}  // namespace quorvan::client
