// Topic lists: the paths and page parameter sent, and the answer forms read.
#include <gtest/gtest.h>

#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::client {
namespace {

const char* kListHTML = R"(<html><body><ul class="post-list">
<li class="post-item"><a class="post-title" href="/topic/31">第一个</a></li>
<li class="post-item"><a class="post-title" href="/topic/32">第二个</a></li>
</ul></body></html>)";

class TopicLists : public ::testing::Test {
 protected:
  // Any GET path gets an empty page, so a wrong path shows as a failed comparison of targets and
  // not as a request error.
  void SetUp() override { site.reply("GET", "/.*", 200, "text/html", "<html></html>"); }
  // Builds a new value at each call, so what one case changes does not reach the next.
  Config config() {
    Config cfg;
    cfg.BaseURL = site.url();
    return cfg;
  }
  testing::FakeSite site;
  Context ctx = Context::background();
};

TEST_F(TopicLists, PathsAndPageParameter) {
  using Op = std::function<Result<std::vector<core::Topic>>(Client&)>;
  // configure runs on the settings before the client is made from them, op on the finished client.
  struct Case {
    const char* name;
    std::function<void(Config&)> configure;
    Op op;
    std::string wantTarget;
  };
  auto none = [](Config&) {};
  // The page number is joined with "?" or, after an existing query, with "&". Path and query
  // escape differently: "a/b" becomes a%2Fb, "page no" becomes page+no. Empty settings fall back
  // to built-in values, a blank forum id to the Topics path, and {id} is dropped from a path that
  // has no id to put there.
  std::vector<Case> cases = {
      {"latest, page 1", none, [&](Client& c) { return c.Topics(ctx, 1); }, "/?p=1"},
      {"featured with a query", [](Config& c) { c.Endpoints.Featured = "/topic_featured?sort=new"; },
       [&](Client& c) { return c.FeaturedTopics(ctx, 2); }, "/topic_featured?sort=new&p=2"},
      {"page parameter escaped", [](Config& c) { c.PageParam = "page no"; },
       [&](Client& c) { return c.Topics(ctx, 1); }, "/?page+no=1"},
      {"empty page parameter", [](Config& c) { c.PageParam = ""; }, [&](Client& c) { return c.Topics(ctx, 4); },
       "/?p=4"},
      {"empty featured path", [](Config& c) { c.Endpoints.Featured = ""; },
       [&](Client& c) { return c.FeaturedTopics(ctx, 1); }, "/topic_featured?p=1"},
      {"empty footprints path", [](Config& c) { c.Endpoints.Footprints = ""; },
       [&](Client& c) { return c.Footprints(ctx, 3); }, "/unread_topic_notice_footprint?p=3"},
      {"forum id trimmed", none, [&](Client& c) { return c.ForumTopics(ctx, " 12 ", 1); }, "/forum/12?p=1"},
      {"forum id escaped", none, [&](Client& c) { return c.ForumTopics(ctx, "a/b", 2); }, "/forum/a%2Fb?p=2"},
      {"blank forum id is the latest list", [](Config& c) { c.Endpoints.Topics = "/latest"; },
       [&](Client& c) { return c.ForumTopics(ctx, " \t", 2); }, "/latest?p=2"},
      {"placeholder removed", [](Config& c) { c.Endpoints.Topics = "/list/{id}"; },
       [&](Client& c) { return c.Topics(ctx, 1); }, "/list/?p=1"},
      {"API mode reads other lists from the pages", [](Config& c) { c.APIMode = true; },
       [&](Client& c) { return c.FeaturedTopics(ctx, 1); }, "/topic_featured?p=1"},
      {"API mode footprints", [](Config& c) { c.APIMode = true; }, [&](Client& c) { return c.Footprints(ctx, 1); },
       "/unread_topic_notice_footprint?p=1"},
      {"API mode forum", [](Config& c) { c.APIMode = true; }, [&](Client& c) { return c.ForumTopics(ctx, "7", 1); },
       "/forum/7?p=1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Config cfg = config();
    k.configure(cfg);
    auto c = New(cfg);
    auto r = k.op(*c);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    // op has returned by now, so this is the last request it sent; if a list took several
    // requests, the final one would be judged.
    auto got = site.last();
    EXPECT_EQ(got.target, k.wantTarget);
    EXPECT_FALSE(got.has("Referer"));
  }
}

// An answer with no topics to read is an empty list, not an error. "items" is not taken for
// "topics", and the quoted "replies" in the last row breaks the JSON form, after which the page
// reader finds no topics in that text.
TEST_F(TopicLists, AnswerForms) {
  struct Case {
    const char* name;
    std::string contentType, body;
    std::vector<std::string> wantIDs;
  };
  std::vector<Case> cases = {
      {"array", "application/json", R"([{"id":"1","title":"a"},{"ID":"2","Title":"b"}])", {"1", "2"}},
      {"object with topics", "text/plain", R"({"topics":[{"id":"3"}]})", {"3"}},
      {"object with empty topics", "application/json", R"({"topics":[]})", {}},
      {"object without topics", "application/json", R"({"items":[{"id":"4"}]})", {}},
      {"JSON type, HTML body", "application/json", kListHTML, {"31", "32"}},
      {"HTML page", "text/html; charset=utf-8", kListHTML, {"31", "32"}},
      {"HTML page without topics", "text/html", "<html><p>空</p></html>", {}},
      {"undecodable JSON goes to the page reader", "application/json", R"([{"id":"5","replies":"3"}])", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The catch-all reply of SetUp matches this path as well, so the one set later has to win.
    site.reply("GET", "/", 200, k.contentType, k.body);
    auto r = New(config())->Topics(ctx, 1);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::vector<std::string> ids;
    // Vectors compare in order, so the topics must come back in the order of the answer.
    for (const auto& t : *r) ids.push_back(t.ID);
    EXPECT_EQ(ids, k.wantIDs);
  }
}

// The message holds the status and the body without its outer spaces, with nothing added about
// which list was asked for.
TEST_F(TopicLists, RequestErrorsComeBackUnchanged) {
  site.reply("GET", "/topic_featured", 502, "text/html", " bad gateway ");
  auto r = New(config())->FeaturedTopics(ctx, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "HTTP 502: bad gateway");
}

}  // namespace
}  // namespace quorvan::client
