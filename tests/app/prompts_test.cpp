// The compose prompts with the demo client: prefills, titles, status texts, cancels and blanks.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/terminal_model.h"
#include "support/demo_app.h"
#include "term/layout.h"
#include "term/screen_control.h"

namespace quorvan::app {
namespace {

using term::stripANSI;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::frameRows;
using testing::testApp;

class Prompts : public testing::DemoAppTest {
 protected:
  void input(std::vector<FakeInput> in) {
    fake.bursts.assign(in.begin(), in.end());
    fake.writes.clear();
    fake.written.clear();
    fake.reads.clear();
  }
  // The first write of the editor's box row (its title) and input line after it opened.
  std::string firstEditorRow(int row) const {
    for (const std::string& w : fake.writes) {
      auto rows = frameRows(w);
      if (rows.size() == 1 && rows.begin()->first == row) return stripANSI(rows.begin()->second);
    }
    return "";
  }
  // Whether any frame written showed text on its status row, on a terminal that replays the
  // writes (a frame writes only what changed).
  bool statusShown(const std::string& text) const {
    testing::TerminalModel screen(fake.cols, fake.rows);
    for (const std::string& w : fake.writes) {
      screen.feed(w);
      if (w.ends_with(term::kSyncEnd.view()) && screen.text(22).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(Prompts, ReplyNeedsAnOpenTopic) {
  a.loadTopics(ctx);
  input({"x\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "请先打开一个主题");
  EXPECT_TRUE(fake.reads.empty());
}

TEST_F(Prompts, ReplyPrefillsTheSelectedFloorsMention) {
  openDemoTopic(2);  // floor 2 by "you"
  input({"\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(firstEditorRow(20), " " + term::padRunes("回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)", 78));
  EXPECT_EQ(firstEditorRow(23), term::padRunes(" > @you #2 ", 79));
  EXPECT_EQ(a.status, "已取消");

  // A floor without a number takes its position; an anonymous author gives no mention.
  core::Post p;
  p.Author = "alice";
  a.posts = {p, p, p};
  a.posts[1].Author = "匿名";
  a.sel = 2;
  input({"\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(firstEditorRow(23), term::padRunes(" > @alice #3 ", 79));
  a.sel = 1;
  input({"\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(firstEditorRow(23), term::padRunes(" > ", 79));
}

TEST_F(Prompts, ReplyCancelsOnEscAndOnBlankText) {
  openDemoTopic();
  const std::vector<FakeInput> cases[] = {{"\x1b"}, {"\x15\r"}, {"\x15   \n \r"}, {"\x15\xe3\x80\x80\r"}};
  for (const auto& in : cases) {
    input(in);
    a.status = "keep";
    a.promptReply(ctx);
    EXPECT_EQ(a.status, "已取消");
    EXPECT_FALSE(statusShown("提交中…"));
  }
}

TEST_F(Prompts, ReplyPostsThenReloadsWithTheLastFloorSelected) {
  openDemoTopic();
  input({"好\r"});
  a.promptReply(ctx);
  EXPECT_TRUE(statusShown("提交中…"));
  EXPECT_TRUE(statusShown("回复成功"));
  EXPECT_EQ(a.status, "已刷新 · 共 2 楼");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.view, View::topic);
}

// The reload after a reply keeps what the fresh head does not say (the demo topic page names
// no forum and no counts), as opening the topic from the list did.
TEST_F(Prompts, ReplyKeepsTheHeadTheListGave) {
  a.loadTopics(ctx);
  a.sel = 0;
  a.openSelected(ctx);
  ASSERT_EQ(a.topic.ID, "101");
  const core::Topic before = a.topic;
  ASSERT_EQ(before.Category, "开发");
  ASSERT_EQ(before.Views, 342);
  input({"好\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已刷新 · 共 2 楼");
  EXPECT_EQ(a.topic.Category, "开发");
  EXPECT_EQ(a.topic.Replies, before.Replies);
  EXPECT_EQ(a.topic.Views, 342);
  EXPECT_EQ(a.topic.Title, before.Title);
  const std::string f = stripANSI(a.frame());
  EXPECT_NE(f.find("[开发]"), std::string::npos);
  EXPECT_NE(f.find("浏览 342"), std::string::npos);
}

TEST_F(Prompts, NewTopicThroughTheForumPicker) {
  a.loadTopicList(ctx, ListKind::featured);
  a.page = 1;
  // The demo marks 社区治理 as preselected: the picker starts there.
  input({"\r", "标题\r", "正文\r"});
  a.promptNewTopic(ctx);
  EXPECT_NE(stripANSI(fake.written).find(" 板块 5/7  "), std::string::npos);
  EXPECT_NE(fake.written.find("标题 (Enter 提交 · Esc 取消)"), std::string::npos);
  EXPECT_NE(fake.written.find("正文 (Enter 提交 · Esc 取消 · Ctrl+J 换行)"), std::string::npos);
  EXPECT_TRUE(statusShown("发帖中…"));
  EXPECT_TRUE(statusShown("发帖成功"));  // the demo gives no topic id
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");
}

TEST_F(Prompts, NewTopicCancels) {
  const struct {
    std::vector<FakeInput> in;
    std::string status;
  } cases[] = {
      {{"\x1b"}, "已取消"},                            // the picker
      {{"\r", "\x1b"}, "已取消"},                      // the title
      {{"\r", "\r"}, "已取消"},                        // an empty title
      {{"\r", "t\r", "\x1b"}, "已取消，草稿已保留"},   // the body, the title typed kept as a draft
      {{"\r", "t\r", "\r"}, "已取消"},                 // an empty body
  };
  for (const auto& c : cases) {
    input(c.in);
    a.promptNewTopic(ctx);
    EXPECT_EQ(a.status, c.status);
    EXPECT_FALSE(statusShown("发帖中…"));
    EXPECT_TRUE(fake.bursts.empty());
  }
}

TEST_F(Prompts, MessageFromTheListAndFromTheMessagesView) {
  a.loadTopics(ctx);
  input({"\x1b"});
  a.promptMessage(ctx);
  EXPECT_EQ(firstEditorRow(20), " " + term::padRunes("收件人 UID (空取消，可从私信/用户页获得)", 78));
  EXPECT_EQ(firstEditorRow(23), term::padRunes(" > ", 79));
  EXPECT_EQ(a.status, "已取消");

  a.loadMessages(ctx);
  a.sel = 1;  // bob, 1002
  input({"\r", "你好\r"});
  a.promptMessage(ctx);
  EXPECT_EQ(firstEditorRow(23), term::padRunes(" > 1002", 79));
  EXPECT_NE(fake.written.find("内容 (Enter 提交 · Esc 取消 · Ctrl+J 换行)"), std::string::npos);
  EXPECT_TRUE(statusShown("发送中…"));
  EXPECT_EQ(a.status, "私信已发送（演示模式）");
  EXPECT_EQ(a.view, View::messages);

  const std::vector<FakeInput> cancels[] = {{"\x15\r"}, {"\r", "\r"}, {"\r", "\x1b"}};
  for (const auto& in : cancels) {
    input(in);
    a.promptMessage(ctx);
    EXPECT_EQ(a.status, "已取消");
  }
}

TEST_F(Prompts, JumpToFloor) {
  struct Case {
    std::string typed;
    std::string status;
    std::int64_t sel;
  };
  const Case cases[] = {
      {"2\r", "已跳转到 2 楼", 1},     {" 1 \r", "已跳转到 1 楼", 0}, {"+2\r", "已跳转到 2 楼", 1},
      {"999\r", "已跳转到 999 楼", 1}, {"0\r", "楼层无效", -1},      {"-2\r", "楼层无效", -1},
      {"abc\r", "楼层无效", -1},        {"\r", "楼层无效", -1},       {"\x1b", "已取消", -1},
  };
  openDemoTopic();
  for (const Case& c : cases) {
    a.sel = 0;
    input({c.typed});
    a.promptJumpFloor();
    EXPECT_EQ(a.status, c.status) << c.typed;
    EXPECT_EQ(a.sel, c.sel < 0 ? 0 : c.sel) << c.typed;
  }
  EXPECT_NE(fake.written.find("跳转楼层 (Enter 跳转 · Esc 取消)"), std::string::npos);
}

TEST_F(Prompts, JumpToFloorScrollsToTheFloor) {
  // A topic long enough to scroll: floor 30's header becomes the first content row.
  core::Post p;
  p.Author = "a";
  p.Content = "x";
  a.view = View::topic;
  a.topic.ID = "1";
  a.posts.assign(40, p);
  for (std::size_t i = 0; i < a.posts.size(); ++i) a.posts[i].Floor = static_cast<std::int64_t>(i) + 1;
  a.render();
  input({"30\r"});
  a.promptJumpFloor();
  EXPECT_EQ(a.sel, 29);
  EXPECT_EQ(a.scroll, a.floorStarts[29]);
}

TEST_F(Prompts, JumpDoesNothingOutsideATopicWithFloors) {
  a.loadTopics(ctx);
  a.status = "keep";
  input({"1\r"});
  a.promptJumpFloor();
  a.view = View::topic;
  a.posts.clear();
  a.promptJumpFloor();
  EXPECT_EQ(a.status, "keep");
  EXPECT_TRUE(fake.reads.empty());
}

}  // namespace
}  // namespace quorvan::app
