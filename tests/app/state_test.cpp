/*
 * Checks the app state directly, without a running loop or a site: selection counts, scroll
 * limits, status text, and the frames drawn from demo data. The scroll tests set height and
 * lineCount by hand, since the limits are worked out from these two. The status tests pass text
 * through setStatus and look at what is kept in the status field. The last tests build an App on a
 * demo client, put its topics and posts into the state, and compare the rendered text with colours
 * stripped.
 */
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "client/config.h"
#include "frame_rows.h"
#include "print_state.h"
#include "term/layout.h"

namespace quorvan::app {

using term::stripANSI;

namespace {

TEST(AppStateTest, InitialValues) {
  const App a;
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.sel, 0);
  EXPECT_EQ(a.scroll, 0);
  EXPECT_EQ(a.selCount(), 0);
  EXPECT_FALSE(a.loading);
}

TEST(AppStateTest, SelCountByView) {
  App a;
  a.topics.resize(3);
  a.posts.resize(4);
  a.messages.resize(5);
  a.activity.resize(6);
  // The four lists have different sizes, so a count taken from the wrong list fails. Help has
  // nothing to select and gives 0.
  const std::pair<View, std::int64_t> cases[] = {
      {View::topics, 3}, {View::topic, 4}, {View::messages, 5}, {View::activity, 6}, {View::help, 0}};
  for (const auto& [view, n] : cases) {
    a.view = view;
    EXPECT_EQ(a.selCount(), n) << view;
  }
}

// Three rows are taken off the height, 24 - 3 = 21, but the result does not drop below 3: a height
// of 4 gives 3, not 1.
TEST(AppStateTest, ViewportHeight) {
  App a;
  a.height = 24;
  EXPECT_EQ(a.viewportHeight(), 21);
  a.height = 10;
  EXPECT_EQ(a.viewportHeight(), 7);
  a.height = 4;
  EXPECT_EQ(a.viewportHeight(), 3);
}

TEST(AppStateTest, ScrollHelpers) {
  App a;
  a.height = 24;
  // With 21 rows visible the largest scroll is 130 - 21 = 109, so a further step down stays there.
  a.lineCount = 130;
  a.scrollBottom();
  EXPECT_EQ(a.scroll, 109);
  a.scrollBy(5);
  EXPECT_EQ(a.scroll, 109);
  a.scrollBy(-100);
  EXPECT_EQ(a.scroll, 9);
  a.scroll = 1;
  a.scrollBy(-3);
  EXPECT_EQ(a.scroll, 0);
  a.lineCount = 10;  // shorter than the screen
  a.scrollBottom();
  EXPECT_EQ(a.scroll, 0);
  a.scroll = -4;
  a.clampScroll();
  EXPECT_EQ(a.scroll, 0);
}

TEST(AppStateTest, ScrollToPost) {
  App a;
  a.height = 24;
  a.lineCount = 100;
  a.floorStarts = {3, 40, 95};
  a.scrollToPost(1);
  EXPECT_EQ(a.scroll, 40);
  a.scrollToPost(2);  // as far as the scroll limit allows
  EXPECT_EQ(a.scroll, 79);
  a.scrollToPost(3);
  EXPECT_EQ(a.scroll, 79);
  a.scrollToPost(-1);
  EXPECT_EQ(a.scroll, 79);
}

TEST(AppStateTest, SetStatusKeepsTheTextButNotItsControls) {
  App a;
  a.setStatus("签到成功");
  EXPECT_EQ(a.status, "签到成功");
  a.setStatus("加载失败: HTTP 502: <h1>Bad\ngateway</h1>\x1b[2J");
  // The newline becomes a space and the escape byte becomes U+FFFD, so the rest of the sequence is
  // left as plain text.
  EXPECT_EQ(a.status, "加载失败: HTTP 502: <h1>Bad gateway</h1>\uFFFD[2J");
}

TEST(AppStateTest, SetStatusKeepsOnlyWhatALineCanShow) {
  App a;
  a.width = 100;
  // A 9 MiB error page: the status keeps a line's worth, ending in an ellipsis.
  a.setStatus("加载失败: HTTP 500: " + std::string(9 << 20, 'x'));
  EXPECT_TRUE(a.status.starts_with("加载失败: HTTP 500: xxx"));
  EXPECT_TRUE(a.status.ends_with("…"));
  EXPECT_EQ(term::cellWidth(a.status), App::kStatusCells);
  // Zero-width characters cannot make it long either; a cut never splits a character.
  std::string marks;
  // Each round adds 7 bytes but one cell, so a limit on cells alone would not bound the bytes.
  for (int i = 0; i < 100000; ++i) marks += "e\u0301\u0301\u0301";
  a.setStatus(marks);
  EXPECT_LE(a.status.size(), static_cast<std::size_t>(App::kStatusCells) * 16 + 8);
  EXPECT_TRUE(a.status.ends_with("…"));
  EXPECT_EQ(a.status.find("\uFFFD"), std::string::npos);
  // A terminal wider than the floor gets its whole width.
  a.width = 3000;
  a.setStatus(std::string(5000, 'y'));
  EXPECT_EQ(term::cellWidth(a.status), 3000);
  a.setStatus("短");
  EXPECT_EQ(a.status, "短");
}

std::unique_ptr<client::Client> demoClient(std::string base) {
  client::Config cfg = client::DefaultConfig();
  cfg.BaseURL = std::move(base);
  return client::NewDemo(cfg);
}

TEST(AppStateTest, NewOnADemoClient) {
  // The App keeps a plain pointer to the client, so the client has to outlive it.
  auto c = demoClient("https://b.test//");
  App a = New(*c);
  EXPECT_EQ(a.siteClient, c.get());
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.selCount(), 0);
  EXPECT_TRUE(a.term.write && a.term.readBurst && a.term.size);
  // Both trailing slashes are gone, so joining a path does not double them.
  EXPECT_EQ(a.baseURL(), "https://b.test");
  EXPECT_EQ(a.absoluteURL("/topic/7"), "https://b.test/topic/7");
  auto empty = demoClient("");
  EXPECT_EQ(New(*empty).absoluteURL("/topic/7"), "/topic/7");  // no origin: the path alone
}

TEST(AppStateTest, DemoDataOnScreen) {
  auto c = demoClient("https://b.test");
  App a = New(*c);
  a.width = 80;
  a.height = 24;
  const auto ctx = core::Context::background();
  a.topics = *c->Topics(ctx, 1);
  std::string f = stripANSI(testing::frameOf(a));
  EXPECT_NE(f.find(" quorvan · 全部板块 第 1 页"), std::string::npos);
  for (const char* t : {"Quorvan 客户端开发讨论 12 · 开发 · alice", "分享一个好用的命令行工具 7 · 分享 · bob",
                        "站点使用反馈与建议 21 · 公告 · carol"}) {
    EXPECT_NE(f.find(t), std::string::npos) << t;
  }

  const auto page = *c->Topic(ctx, "101");
  a.view = View::topic;
  a.topic = page.topic;
  a.posts = page.posts;
  a.sel = 0;
  // postLines also fills floorStarts, so it has to run before the check of the floors' first
  // lines.
  const auto lines = a.postLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(a.floorStarts, (std::vector<std::int64_t>{3, 6}));
  EXPECT_TRUE(stripANSI(lines[3]).starts_with(" 楼主  ─"));
  EXPECT_TRUE(stripANSI(lines[3]).find("─ alice · UID 1001 · 2小时前") != std::string::npos);
  EXPECT_TRUE(stripANSI(lines[6]).ends_with("─ you · UID 1374 · 1小时前"));
  EXPECT_EQ(lines[7], "  │ 支持 Cookie 会话和 Cloudflare 保护站点。");
  f = stripANSI(testing::frameOf(a));
  EXPECT_NE(f.find(" quorvan · [未知板块] Quorvan 客户端开发讨论"), std::string::npos);
}

}  // namespace
}  // namespace quorvan::app
