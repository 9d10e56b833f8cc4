/*
 * Turns plain post lists into JSON:API documents and answers a fake site's requests with them.
 * postResource shapes a single post for both document builders, and discussionDocument refers to
 * posts it may leave out of "included", so a client has to ask the posts endpoint for the rest.
 * serveStock registers both routes, and askedIDs afterwards reads from a recorded query which ids
 * were asked for.
 */
#include "support/stock_forum.h"

#include <nlohmann/json.hpp>

namespace quorvan::testing {

using nlohmann::json;

namespace {

json postResource(const StockPost& p) {
  json attrs = json::object();
  // Unset members are left out rather than written as null, so the client meets a missing
  // attribute.
  if (p.number != 0) attrs["number"] = p.number;
  if (p.content) attrs["content"] = *p.content;
  if (p.contentHtml) attrs["contentHtml"] = *p.contentHtml;
  attrs["createdAt"] = "2024-05-01T08:00:00+00:00";
  return json{{"type", "posts"},
              {"id", p.id},
              {"attributes", attrs},
              {"relationships", {{"user", {{"data", {{"type", "users"}, {"id", "1"}}}}}}}};
}

json author() { return json{{"type", "users"}, {"id", "1"}, {"attributes", {{"displayName", "楼主"}}}}; }

// Empty fields are kept: "a,,b" gives "a", "" and "b", and an empty string gives one empty field,
// never an empty vector.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

}  // namespace

std::vector<StockPost> stockPosts(int n, int firstID, bool htmlOnly) {
  std::vector<StockPost> out;
  for (int i = 1; i <= n; ++i) {
    // Ids and numbers run in step: firstID 9001 with n 3 gives ids 9001 to 9003 numbered 1 to 3.
    StockPost p{std::to_string(firstID + i - 1), i, std::nullopt, std::nullopt};
    const std::string text = "第 " + std::to_string(i) + " 楼";
    if (htmlOnly) {
      p.contentHtml = "<p>" + text + "</p>";
    } else {
      p.content = text;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string discussionDocument(const StockDiscussion& d) {
  json refs = json::array();
  json included = json::array({author()});
  for (std::size_t i = 0; i < d.posts.size(); ++i) {
    refs.push_back({{"type", "posts"}, {"id", d.posts[i].id}});
    // Each post gets a reference, but only some are sent whole: with 25 posts and included at 20,
    // indexes 0 to 19 go along, and a later one only if alsoIncluded names it.
    if (i < d.included || d.alsoIncluded.contains(d.posts[i].id)) included.push_back(postResource(d.posts[i]));
  }
  json doc{{"data",
            {{"type", "discussions"},
             {"id", d.id},
             {"attributes", {{"title", d.title}, {"commentCount", d.posts.size()}}},
             {"relationships", {{"posts", {{"data", refs}}}, {"user", {{"data", {{"type", "users"}, {"id", "1"}}}}}}}}},
           {"included", included}};
  return doc.dump();
}

std::string postsDocument(const std::vector<const StockPost*>& posts) {
  json data = json::array();
  for (const StockPost* p : posts) data.push_back(postResource(*p));
  return json{{"data", data}, {"included", json::array({author()})}}.dump();
}

void serveStock(FakeSite& site, StockDiscussion d) {
  site.reply("GET", "/api/discussions/" + d.id, 200, "application/vnd.api+json", discussionDocument(d));
  // The handler owns its copy of d, so the pointers collected in found stay valid until the answer
  // is built.
  site.on("GET", "/api/posts", [d](const httplib::Request& req, httplib::Response& res) {
    if (d.postsStatus != 200) {
      res.status = d.postsStatus;
      res.set_content(R"({"errors":[{"status":"500","code":"internal"}]})", "application/vnd.api+json");
      return;
    }
    std::vector<const StockPost*> found;
    for (const std::string& id : split(req.get_param_value("filter[id]"), ',')) {
      if (d.withheld.contains(id)) continue;
      // An id that matches no post adds nothing, and an id asked for twice is answered twice.
      for (const StockPost& p : d.posts)
        if (p.id == id) found.push_back(&p);
    }
    res.set_content(postsDocument(found), "application/vnd.api+json");
  });
}

std::vector<std::string> askedIDs(const RecordedRequest& r) {
  const std::string key = "filter[id]=";
  const std::size_t at = r.query.find(key);
  // No id filter gives an empty list, while a filter with an empty value gives one empty id
  // through split.
  if (at == std::string::npos) return {};
  std::string list = r.query.substr(at + key.size());
  if (const std::size_t amp = list.find('&'); amp != std::string::npos) list.resize(amp);
  return split(list, ',');
}

}  // namespace quorvan::testing
