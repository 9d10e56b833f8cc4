// Answers whose markup the page readers refuse (nested thousands of levels deep, or far too
// many elements): every operation that reads a page fails with the reason, in bounded time,
// and the session goes on as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/http_session.h"
#include "parse/markup_check.h"
#include "support/fake_site.h"
#include "support/repeat.h"

namespace quorvan::client {
namespace {

using quorvan::testing::repeat;

constexpr std::size_t HttpSessionBodyLimit() { return HttpSession::kBodyLimit; }

class HostilePages : public ::testing::Test {
 protected:
  std::unique_ptr<Client> client() {
    Config cfg;
    cfg.BaseURL = site.url();
    cfg.TimeoutSec = 30;
    return New(cfg);
  }
  testing::FakeSite site;
  Context ctx = Context::background();
};

TEST_F(HostilePages, ListsAndTopicsFailWithTheReason) {
  struct Page {
    const char* name;
    std::string body;
    std::string_view message;
  };
  const std::vector<Page> pages = {
      {"300,000 nested spans", "<html><body>" + repeat("<span>", 300000), parse::kTooDeepMessage},
      {"100,000 nested divs", repeat("<div>", 100000), parse::kTooDeepMessage},
      {"8 MiB of nested divs", repeat("<div>", 8 * 1024 * 1024 / 5 - 10), parse::kTooDeepMessage},
      {"a million line breaks", repeat("<br>", 1000000), parse::kTooLargeMessage},
  };
  using Op = std::function<std::string(Client&)>;
  const auto error = [](const auto& r) { return r ? std::string("(no error)") : r.error().message; };
  const std::vector<std::pair<const char*, Op>> ops = {
      {"Topics", [&](Client& c) { return error(c.Topics(ctx, 1)); }},
      {"Topic", [&](Client& c) { return error(c.Topic(ctx, "7")); }},
      {"Forums", [&](Client& c) { return error(c.Forums(ctx)); }},
      {"FeaturedTopics", [&](Client& c) { return error(c.FeaturedTopics(ctx, 2)); }},
  };
  auto c = client();
  for (const Page& page : pages) {
    site.reply("GET", "/.*", 200, "text/html; charset=utf-8", page.body);
    for (const auto& [name, op] : ops) EXPECT_EQ(op(*c), page.message) << page.name << ", " << name;
  }
  // The same session reads an ordinary page afterwards.
  site.reply("GET", "/.*", 200, "text/html",
             R"(<ul><li class="post-item"><a class="post-title" href="/topic/31">第一个</a></li></ul>)");
  auto list = c->Topics(ctx, 1);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Title, "第一个");
}

// 44 bytes that lead the HTML parser into its own assert (foreign content inside a select inside
// a table), inside a post of a topic page and inside an entry of a list page: each read is an
// error, and the session reads the next page as before.
TEST_F(HostilePages, MarkupThatTripsTheParserIsAnError) {
  const std::string trap = "<table><math><select><mtext><select></table>";
  ASSERT_EQ(trap.size(), 44u);
  site.reply("GET", "/topic/7", 200, "text/html",
             R"(<html><body><h1 class="post-content-title">帖</h1><ul><li class="post-item post-entry" id="post-1">)"
             R"(<a class="post-author" href="/user/1">u1</a><div class="post-content"><p>)" +
                 trap + "</p></div></li></ul></body></html>");
  site.reply("GET", "/", 200, "text/html",
             R"(<ul><li class="post-item"><a class="post-title" href="/topic/31">第一个</a>)" + trap + "</li></ul>");
  auto c = client();
  auto topic = c->Topic(ctx, "7");
  ASSERT_FALSE(topic);
  EXPECT_EQ(topic.error().message, parse::kTooComplexMessage);
  auto list = c->Topics(ctx, 1);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message, parse::kTooComplexMessage);

  site.reply("GET", "/", 200, "text/html",
             R"(<ul><li class="post-item"><a class="post-title" href="/topic/31">第一个</a></li></ul>)");
  list = c->Topics(ctx, 1);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 1u);
}

// Deep-looking pages that real sites send (items, cells and options left open) are read.
TEST_F(HostilePages, ImpliedEndsAreRead) {
  std::string page = "<html><body><h1 class=\"post-content-title\">长帖</h1><ul>";
  for (int i = 1; i <= 3000; ++i) {
    const std::string n = std::to_string(i);
    page += "<li class=\"post-item post-entry\" id=\"post-" + n + "\" data-floor=\"" + n +
            "\"><a class=\"post-author\" href=\"/user/" + n + "\">u" + n +
            "</a><div class=\"post-content\"><p>第" + n + "楼<p>续</div>";  // no </li>, no </p>
  }
  site.reply("GET", "/topic/7", 200, "text/html", page);
  auto got = client()->Topic(ctx, "7");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->topic.Title, "长帖");
  ASSERT_EQ(got->posts.size(), 3000u);
  EXPECT_EQ(got->posts[2999].Content, "第3000楼\n续\n");
}

// The page of an answer is read under the request's context: a stop key ends the parse as it
// ends a transfer, and each answer is checked and parsed once, whatever reads it.
TEST_F(HostilePages, StopKeysEndTheReadingOfAnAnswer) {
  std::string page = "<html><body><ul>";
  for (int i = 1; i <= 2000; ++i)
    page += "<li class=\"post-item post-entry\"><div class=\"post-content\"><p>" + std::to_string(i) + "</p></div></li>";
  auto probe = std::make_shared<StopProbe>();
  probe->stopRequested = [] { return true; };
  const Context stopping = ctx.withStopProbe(probe);
  Answer answer{page, "text/html", ""};
  answer.budget.ctx = &stopping;
  auto got = readTopicAnswer("7", answer);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "context canceled");
  EXPECT_TRUE(stopping.cancelled());

  Answer plain{page, "text/html", ""};
  auto first = readPage(plain);
  ASSERT_TRUE(first);
  auto again = readPage(plain);
  ASSERT_TRUE(again);
  EXPECT_EQ(*first, *again);  // the same parsed page
  auto topic = readTopicAnswer("7", plain);
  ASSERT_TRUE(topic) << topic.error().message;
  EXPECT_EQ(topic->posts.size(), 2000u);
}

// A topic page as large as an answer may be (just under the 8 MiB body cap), of ordinary
// markup: read in full, not refused.
TEST_F(HostilePages, LargestTopicPageIsRead) {
  std::string page = "<html><body><h1 class=\"post-content-title\">大帖</h1><ul>";
  std::size_t floors = 0;
  while (page.size() < HttpSessionBodyLimit() - 2000) {  // a floor is about 600 bytes
    const std::string n = std::to_string(++floors);
    page += "<li class=\"post-item post-entry\" id=\"post-" + n + "\" data-floor=\"" + n +
            "\"><a class=\"post-author\" href=\"/user/" + n + "\">u" + n +
            "</a><div class=\"post-content\"><p>第" + n + "楼 " + repeat("内容", 60) + "</p></div></li>";
  }
  page += "</ul></body></html>";
  site.reply("GET", "/topic/7", 200, "text/html", page);
  auto c = client();
  c->pageTime = std::chrono::milliseconds(0);  // read under the sanitizers, on a machine of any speed
  auto got = c->Topic(ctx, "7");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->topic.Title, "大帖");
  ASSERT_EQ(got->posts.size(), floors);
  EXPECT_EQ(got->posts.back().Content, "第" + std::to_string(floors) + "楼 " + repeat("内容", 60) + "\n");
}

}  // namespace
}  // namespace quorvan::client
