// Loaders, opening, reloading and going back, against the demo client.
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/demo_app.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::testApp;
using testing::topicNamed;

// The demo client answers with the same small data whatever page, forum or topic ID is asked for:
// three topics, and two floors in a topic. Tests therefore look at the App's own page, selection
// and status, and often spoil a field first to see whether a load replaces it.
class DemoNavigation : public testing::DemoAppTest {
 protected:
  // Whether a frame drawn since the last call showed the loading mark.
  bool drewLoadingMark() {
    const bool seen = fake.shown("[加载中…]");
    // Clearing the frames makes the next call answer for later frames only, so the result has to
    // be taken before this line.
    fake.screens.clear();
    return seen;
  }
};

TEST_F(DemoNavigation, LatestListAtStart) {
  a.loadTopics(ctx);
  EXPECT_TRUE(drewLoadingMark());
  EXPECT_FALSE(a.loading);
  EXPECT_EQ(a.view, View::topics);
  ASSERT_EQ(a.topics.size(), 3u);
  EXPECT_EQ(a.topics[0].ID, "101");
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");
}

TEST_F(DemoNavigation, KindsPagesAndFilters) {
  // Kind and page are set as if page 3 of another list were shown; the change of kind below must
  // start at page 1.
  a.listKind = ListKind::featured;
  a.page = 3;
  a.loadTopicList(ctx, ListKind::latest);
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.listKind, ListKind::latest);

  a.page = 2;
  // A reload keeps the page but not the selection, which goes back to the first entry.
  a.sel = 2;
  a.reload(ctx);
  EXPECT_EQ(a.page, 2);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.status, "全部板块 · 第 2 页 · 已加载 3 个主题");

  // Only the ID is set at first, so the title falls back to the general one; once the name is
  // known it appears in the title.
  a.forumID = "4";
  a.loadTopicList(ctx, ListKind::forum);
  EXPECT_EQ(a.status, "板块主题 · 第 1 页 · 已加载 3 个主题");
  a.forumName = "技术交流";
  a.loadTopicList(ctx, ListKind::forum);
  EXPECT_EQ(a.status, "板块 · 技术交流 · 第 1 页 · 已加载 3 个主题");
  a.loadTopicList(ctx, ListKind::featured);
  EXPECT_TRUE(a.forumID.empty());
  EXPECT_TRUE(a.forumName.empty());
}

TEST_F(DemoNavigation, OpensTheSelectedTopicAndMergesItsHead) {
  a.loadTopics(ctx);
  // These two values are missing from the fetched head, so they can survive only if the head is
  // merged into the list's entry and does not replace it.
  a.topics[0].AuthorID = "kept";
  a.topics[0].Pinned = true;
  a.sel = 0;
  // loadTopics drew the loading mark as well. Without clearing its frames, the check below would
  // pass even if the open drew none.
  fake.writes.clear();
  fake.screens.clear();
  a.openSelected(ctx);
  EXPECT_TRUE(drewLoadingMark());
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "101");
  EXPECT_EQ(a.topic.Replies, 2);       // the fetched count replaces the list's 12
  EXPECT_EQ(a.topic.Category, "开发");  // the fetched head has none: the list's stays
  EXPECT_EQ(a.topic.AuthorID, "kept");
  EXPECT_TRUE(a.topic.Pinned);
  EXPECT_EQ(a.topics[0].Replies, 2);
  ASSERT_EQ(a.posts.size(), 2u);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.status, "共 2 楼 · j/k 在楼层间跳转 · b 返回");
  EXPECT_EQ(a.backView, View::topics);
}

TEST_F(DemoNavigation, FootprintsOpenAtTheirFloor) {
  fake.rows = 10;  // small enough that the second floor needs scrolling
  a.refreshSize();
  a.listKind = ListKind::footprints;
  a.topics = {topicNamed("42", "足迹")};
  // The floor in the link counts only in the footprints list. The second half opens the same entry
  // from the latest list and lands on the first floor.
  a.topics[0].URL = "/topic/42?floor=2";
  a.openSelected(ctx);
  EXPECT_EQ(a.topic.ID, "42");
  EXPECT_EQ(a.sel, 1);
  ASSERT_EQ(a.floorStarts.size(), 2u);
  // The floor's first line goes to the top of the screen unless fewer lines than a full viewport
  // follow it; then the scroll stops at the last full screen.
  EXPECT_EQ(a.scroll, std::min<std::int64_t>(a.floorStarts[1], a.lineCount - a.viewportHeight()));
  EXPECT_GT(a.scroll, 0);

  a.view = View::topics;
  a.listKind = ListKind::latest;
  a.sel = 0;
  a.openSelected(ctx);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.scroll, 0);
}

TEST_F(DemoNavigation, OpenTopicIDFloors) {
  // Each pair is the floor asked for and the index expected. With two floors, 0 and -3 select the
  // first, and 12, past the end, selects the last, index 1.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0}, {-3, 0}, {1, 0}, {2, 1}, {12, 1}};
  for (auto [floor, sel] : cases) {
    a.view = View::topics;
    a.openTopicID(ctx, "abc", floor);
    EXPECT_EQ(a.sel, sel) << floor;
    EXPECT_EQ(a.topic.ID, "abc");
  }
  a.view = View::topics;
  a.status = "keep";
  // An empty ID is ignored before anything changes, so neither the view nor the status moves.
  a.openTopicID(ctx, "", 1);
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.status, "keep");
}

TEST_F(DemoNavigation, ActivityItemsOpenTheirTopicAndComeBack) {
  a.loadActivity(ctx, "replies");
  EXPECT_EQ(a.status, "回帖 · 已加载 1 条");
  a.scroll = 0;
  a.openSelected(ctx);
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "101");
  EXPECT_EQ(a.sel, 1);  // the item's floor 2
  a.back(ctx);
  EXPECT_EQ(a.view, View::activity);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.status, "已返回");
  // Going back uses up the saved view, so a later back cannot return to the activity list by
  // mistake.
  EXPECT_FALSE(a.backView.has_value());

  // Without a topic ID the item's link is used, and "/topic/77?floor=1" gives 77. The link to a
  // user further down names no topic, so the view stays and the status says why.
  a.activity[0].TopicID.clear();
  a.activity[0].URL = "/topic/77?floor=1";
  a.openSelected(ctx);
  EXPECT_EQ(a.topic.ID, "77");

  a.view = View::activity;
  a.activity[0].URL = "/user/5";
  a.openSelected(ctx);
  EXPECT_EQ(a.view, View::activity);
  EXPECT_EQ(a.status, "当前条目没有可打开的主题链接");
}

TEST_F(DemoNavigation, EmptyActivityKeyMeansNotifications) {
  a.loadActivity(ctx, "");
  EXPECT_EQ(a.activityTab, "notifications");
  EXPECT_EQ(a.status, "通知 · 已加载 1 条");
}

TEST_F(DemoNavigation, MessagesOpenOnTheStatusLine) {
  a.loadMessages(ctx);
  EXPECT_EQ(a.view, View::messages);
  EXPECT_EQ(a.status, "已加载 2 条私信");
  ASSERT_TRUE(a.messages[0].Unread);
  // The first message is scrolled partly out of sight; opening it brings the scroll back to 0.
  a.scroll = 1;
  a.openSelected(ctx);
  EXPECT_EQ(a.status, "alice: 感谢你的回复");
  EXPECT_FALSE(a.messages[0].Unread);
  EXPECT_EQ(a.scroll, 0);

  a.width = 40;  // 30 cells of room
  a.messages[0].Content = std::string(40, 'x');
  a.openSelected(ctx);
  // "alice: " takes 7 cells, 22 letters bring it to 29, and the ellipsis fills the 30th.
  EXPECT_EQ(a.status, "alice: " + std::string(22, 'x') + "…");
}

TEST_F(DemoNavigation, MessageStatusCannotCarryTerminalControls) {
  a.loadMessages(ctx);
  a.messages[0].From = "\x1b]0;pwned\x07";
  a.messages[0].Content = "line\nbreak";
  a.openSelected(ctx);
  EXPECT_EQ(a.status.find('\x1b'), std::string::npos);
  EXPECT_EQ(a.status.find('\n'), std::string::npos);
  // These bytes are U+FFFD in UTF-8: a control character is replaced by a visible mark, not
  // silently dropped.
  EXPECT_NE(a.status.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(DemoNavigation, BackByView) {
  a.loadTopics(ctx);
  a.status = "keep";
  a.back(ctx);  // the latest list: nothing at all
  EXPECT_EQ(a.status, "keep");
  EXPECT_EQ(a.view, View::topics);

  a.page = 4;
  a.loadTopicList(ctx, ListKind::featured);
  a.back(ctx);
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(a.page, 1);
  // Leaving another list kind loads the latest list again, so the status is that of a load.
  // Leaving the messages below only returns to the list and says so.
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");

  a.loadMessages(ctx);
  a.sel = 1;
  a.back(ctx);
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.status, "返回主题列表");

  // A topic view with no saved view must still have a way out, which is the topic list.
  a.view = View::topic;  // nothing saved to go back to
  a.backView.reset();
  a.back(ctx);
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.status, "返回主题列表");
}

TEST_F(DemoNavigation, ReloadByView) {
  a.openTopicID(ctx, "7", 2);
  // The title is spoiled so that only a real fetch can bring it back. The lists below are emptied
  // for the same reason.
  a.topic.Title = "stale";
  a.reload(ctx);
  EXPECT_EQ(a.topic.Title, "Quorvan 客户端开发讨论");
  EXPECT_EQ(a.topic.ID, "7");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "已刷新 · 共 2 楼");

  a.loadActivity(ctx, "favorites");
  a.activity.clear();
  a.reload(ctx);
  EXPECT_EQ(a.activity.size(), 1u);
  EXPECT_EQ(a.activityTab, "favorites");

  a.loadMessages(ctx);
  a.messages.clear();
  a.reload(ctx);
  EXPECT_EQ(a.messages.size(), 2u);

  a.openHelp();
  a.status = "keep";
  fake.writes.clear();
  // The help page has nothing to load, so a reload there draws no frame and leaves the status
  // alone.
  a.reload(ctx);
  EXPECT_EQ(a.status, "keep");
  EXPECT_TRUE(fake.writes.empty());
}

TEST_F(DemoNavigation, Checkin) {
  a.checkin(ctx);
  EXPECT_TRUE(drewLoadingMark());
  EXPECT_EQ(a.status, "签到成功（演示模式）");
}

}  // namespace
}  // namespace quorvan::app
