// The compose prompts against the loopback fake site: what is posted is exactly what was typed.
#include <gtest/gtest.h>

#include <atomic>

#include "app/state.h"
#include "support/files.h"
#include "support/site_app.h"
#include "frame_rows.h"

namespace quorvan::app {
namespace {

using testing::kJSON;

class SitePrompts : public testing::SiteAppTest {
 protected:
  // A topic whose page gains a floor once a reply has been posted.
  void serveTopicThatGrows() {
    auto replied = std::make_shared<std::atomic<bool>>(false);
    site.on("GET", "/topic/7", [replied](const httplib::Request&, httplib::Response& res) {
      // Floors longer than the screen, so that the new floor lies below the old bottom.
      std::string lines;
      for (int i = 0; i < 30; ++i) lines += "二楼第" + std::to_string(i) + "行\\n";
      std::string posts = R"({"author":"alice","content":"一楼"},{"author":"bob","content":")" + lines + R"("})";
      if (*replied) posts += R"(,{"author":"you","content":"新回复"})";
      res.set_content(R"({"topic":{"id":"7","title":"主题"},"posts":[)" + posts + "]}", kJSON);
    });
    site.on("POST", "/reply_edit", [replied](const httplib::Request&, httplib::Response& res) {
      *replied = true;
      res.set_content(R"({"ok":1})", kJSON);
    });
  }
};

TEST_F(SitePrompts, ReplyPostsTheTextAsTypedAndShowsTheNewFloor) {
  serveTopicThatGrows();
  a.openTopicID(ctx, "7", 2);  // bob's floor
  ASSERT_EQ(a.posts.size(), 2u);
  // A two-line Markdown text, with trailing spaces, pasted after the mention.
  input({"\x1b[200~**加粗**  \r- 列表 \x1b[201~", "\r"});
  a.promptReply(ctx);
  auto sent = site.find("POST", "/reply_edit");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->files.at("topic_id"), "7");
  EXPECT_EQ(sent->files.at("body"), "@bob #2 **加粗**  \n- 列表 ");
  EXPECT_EQ(a.status, "已刷新 · 共 3 楼");
  ASSERT_EQ(a.posts.size(), 3u);
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(a.view, View::topic);
  // The new floor is on screen when the run loop draws next.
  const std::string f = testing::frameOf(a);
  EXPECT_NE(f.find("新回复"), std::string::npos);
  EXPECT_EQ(f.find("二楼第0行"), std::string::npos);
}

TEST_F(SitePrompts, ReplyFailureAndBlankReply) {
  site.reply("GET", "/topic/7", 200, kJSON, R"({"topic":{"id":"7"},"posts":[{"author":"alice","content":"一楼"}]})");
  site.reply("POST", "/reply_edit", 200, kJSON, R"({"ok":0,"message":"内容太短"})");
  a.openTopicID(ctx, "7", 0);
  input({"\x15 \t \r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(site.count("POST"), 0u);
  input({"嗯\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "回复失败: 内容太短");
  EXPECT_EQ(site.find("POST", "/reply_edit")->files.at("body"), "@alice #1 嗯");
}

// A refused reply reads "回复失败: " and the site's words once, in API mode as with forms.
TEST_F(SitePrompts, ReplyFailureNamesTheOperationOnce) {
  client::Config cfg = client::DefaultConfig();
  cfg.BaseURL = site.url();
  cfg.Cookie = "bbs_csrf=tok";
  cfg.APIMode = true;
  auto api = client::New(cfg);
  App b = testApp(*api, fake);
  site.reply("GET", "/api/discussions/7", 200, "application/vnd.api+json",
             R"({"data":{"type":"discussions","id":"7","attributes":{"title":"主题"}}})");
  site.reply("POST", "/api/posts", 200, "application/vnd.api+json", R"({"errors":[{"detail":"内容太短"}]})");
  b.openTopicID(ctx, "7", 0);
  ASSERT_EQ(b.view, View::topic);
  input({"嗯\r"});
  b.promptReply(ctx);
  EXPECT_EQ(b.status, "回复失败: 内容太短");
}

// After a reply, the reload keeps the counts and the forum that the list gave and the topic
// page does not name.
TEST_F(SitePrompts, ReplyKeepsTheHeadTheListGave) {
  serveTopicThatGrows();
  site.reply("GET", "/", 200, kJSON,
             R"({"topics":[{"id":"7","title":"主题","category":"技术","replies":12,"views":50}]})");
  a.loadTopics(ctx);
  ASSERT_EQ(a.topics.size(), 1u);
  a.openSelected(ctx);
  ASSERT_EQ(a.topic.Replies, 12);
  input({"嗯\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已刷新 · 共 3 楼");
  EXPECT_EQ(a.topic.Replies, 12);
  EXPECT_EQ(a.topic.Views, 50);
  EXPECT_EQ(a.topic.Category, "技术");
}

TEST_F(SitePrompts, NewTopicStartsOnTheSitesPreselectedForum) {
  const std::string page = testing::readFixture("app/new_topic.html");
  site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8", page);
  site.reply("POST", "/topic_edit", 200, kJSON, R"({"ok":1,"topic_id":"123"})");
  site.reply("GET", "/", 200, kJSON, R"([{"id":"123","title":" 新主题 "}])");
  std::vector<std::string> statuses;
  input({"\r", " 新主题 ", "\r", "第一行\n第二行  \r"});
  a.promptNewTopic(ctx);
  EXPECT_NE(fake.written.find(" 板块 2/2  "), std::string::npos);  // 技术交流, the preselected one
  auto sent = site.find("POST", "/topic_edit");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->files.at("title"), " 新主题 ");
  EXPECT_EQ(sent->files.at("body"), "第一行\n第二行  ");
  EXPECT_EQ(sent->files.at("forum_id"), "4");
  EXPECT_TRUE(fake.shown("发帖成功 · 技术交流 · 主题 #123"));
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 1 个主题");
}

TEST_F(SitePrompts, NewTopicFailures) {
  site.reply("GET", "/topic_edit", 500, "text/plain", "down");
  input({"\r"});
  a.promptNewTopic(ctx);
  EXPECT_EQ(a.status, "板块加载失败: HTTP 500: down");
  EXPECT_EQ(fake.bursts.size(), 1u);  // no picker was opened

  const std::string page = testing::readFixture("app/new_topic.html");
  site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8", page);
  site.reply("POST", "/topic_edit", 200, kJSON, R"({"ok":0,"error":"标题重复"})");
  input({"\r", "t\r", "b\r"});
  a.promptNewTopic(ctx);
  EXPECT_EQ(a.status, "发帖失败: 标题重复");
}

TEST_F(SitePrompts, MessageRepliesToTheSelectedSender) {
  site.reply("GET", "/user/1374", 200, kJSON,
             R"([{"id":"m1","from":"dave","from_uid":"2002","content":"周末一起喝茶","unread":true}])");
  site.reply("POST", "/notify/2002", 200, kJSON, R"({"ok":1,"message":"已发送","tip":"对方将收到提醒"})");
  a.loadMessages(ctx);
  input({"\r", "好的 \r"});
  a.promptMessage(ctx);
  auto sent = site.find("POST", "/notify/2002");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->files.at("quote"), "周末一起喝茶");
  EXPECT_EQ(sent->files.at("content"), "好的");  // the client trims the content it sends
  EXPECT_EQ(a.status, "已发送 · 对方将收到提醒");

  // A recipient typed by hand, with a site error.
  input({"\x15" "12a\r", "x\r"});
  a.promptMessage(ctx);
  EXPECT_EQ(a.status, "私信发送失败: 收件人 UID 只能包含数字");
}

}  // namespace
}  // namespace quorvan::app
