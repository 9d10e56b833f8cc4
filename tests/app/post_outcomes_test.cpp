// What the compose flows say when a post's outcome is not known: the site took the post and hung
// up without an answer, or answered a reply with an ordinary page. Neither is a failure to be
// posted again, nor a success: the text stays as the draft, and the status says how to look.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/files.h"
#include "support/hang_up_site.h"
#include "support/site_app.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::testApp;

using testing::kHTML;

struct ComposedPost {
  const char* name;
  std::vector<testing::FakeInput> typed;
  std::function<void(App&, const Context&)> run;
  std::string postPath;
  std::string status;  // when the answer never came
  store::DraftKind kind;
  std::string target;
  std::string draft;  // the draft's title and body as kept, joined by "|"
};

const std::vector<ComposedPost>& composedPosts() {
  static const std::vector<ComposedPost> posts = {
      {"reply", {"你好", "\r"}, [](App& x, const Context& cx) { x.promptReply(cx); }, "/reply_edit",
       "未收到站点应答：回复可能已提交，按 r 刷新查看", store::DraftKind::reply, "7", "|你好"},
      {"new topic", {"\r", "标题\r", "正文\r"}, [](App& x, const Context& cx) { x.promptNewTopic(cx); }, "/topic_edit",
       "未收到站点应答：主题可能已发布，请刷新列表查看", store::DraftKind::topic, "", "标题|正文"},
      {"message", {"42", "\r", "在吗", "\r"}, [](App& x, const Context& cx) { x.promptMessage(cx); }, "/notify/42",
       "未收到站点应答：私信可能已发送，按 m 查看私信", store::DraftKind::message, "42", "|在吗"},
  };
  return posts;
}

std::string draftOf(App& a, store::DraftKind kind, const std::string& target) {
  const auto d = a.findDraft(kind, target);
  return d ? d->title + "|" + d->body : "none";
}

TEST(PostOutcomes, APostWhoseAnswerNeverCameMayHaveGoneThrough) {
  testing::HangUpSite site;
  ASSERT_TRUE(site.ok());
  site.page("/topic/7", kHTML, "<p>主题</p>");
  site.page("/topic_edit", kHTML, testing::readFixture("app/new_topic.html"));
  client::Config cfg = client::DefaultConfig();
  cfg.BaseURL = site.url();
  cfg.Cookie = "bbs_auth=1374.sig; bbs_csrf=tok";
  cfg.TimeoutSec = 30;
  auto c = client::New(cfg);
  FakeTerminal fake;
  App a = testApp(*c, fake);
  const Context ctx = Context::background();
  for (const ComposedPost& k : composedPosts()) {
    SCOPED_TRACE(k.name);
    a.view = View::topic;
    a.topic.ID = "7";
    a.posts = {core::Post{}};
    a.status.clear();
    const std::size_t before = site.count("POST");
    fake.bursts.assign(k.typed.begin(), k.typed.end());
    k.run(a, ctx);
    EXPECT_EQ(a.status, k.status);
    EXPECT_EQ(site.count("POST", k.postPath), 1u);
    EXPECT_EQ(site.count("POST"), before + 1);
    EXPECT_EQ(draftOf(a, k.kind, k.target), k.draft);
  }
}

class ReplyAnswers : public testing::SiteAppTest {};

// A reply answered by an ordinary page (not JSON, not the login page) may not have been taken:
// the draft stays and the status says so; a JSON success still clears it.
TEST_F(ReplyAnswers, AnOrdinaryPageKeepsTheDraft) {
  site.reply("GET", "/topic/7", 200, testing::kJSON,
             R"({"topic":{"id":"7","title":"主题"},"posts":[{"author":"alice","content":"一楼"}]})");
  site.reply("POST", "/reply_edit", 200, kHTML, "<html><body><p>回复成功</p></body></html>");
  a.openTopicID(ctx, "7", 0);
  ASSERT_EQ(a.posts.size(), 1u);
  input({"你好\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "站点未确认回复，草稿已保留，按 r 刷新查看");
  EXPECT_EQ(draftOf(a, store::DraftKind::reply, "7"), "|@alice #1 你好");
  EXPECT_EQ(site.count("POST"), 1u);
  EXPECT_EQ(site.last().method, "POST");  // nothing reloaded

  // Sent again, the editor opens on the draft; a JSON success clears it.
  site.reply("POST", "/reply_edit", 200, testing::kJSON, R"({"ok":1})");
  input({"\r"});
  a.promptReply(ctx);
  EXPECT_EQ(site.find("POST", "/reply_edit")->files.at("body"), "@alice #1 你好");
  EXPECT_EQ(draftOf(a, store::DraftKind::reply, "7"), "none");
  EXPECT_EQ(a.status, "已刷新 · 共 1 楼");
}

}  // namespace
}  // namespace quorvan::app
