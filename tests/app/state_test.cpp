#include <gtest/gtest.h>

#include "app/state.h"

namespace quorvan::app {
namespace {

TEST(AppStateTest, InitialValues) {
  const App a;
  EXPECT_EQ(a.view, "topics");
  EXPECT_EQ(a.listKind, "latest");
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
  const std::pair<const char*, std::int64_t> cases[] = {
      {"topics", 3}, {"topic", 4}, {"messages", 5}, {"activity", 6}, {"help", 0}, {"other", 0}};
  for (const auto& [view, n] : cases) {
    a.view = view;
    EXPECT_EQ(a.selCount(), n) << view;
  }
}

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
  EXPECT_EQ(a.status, "加载失败: HTTP 502: <h1>Bad gateway</h1>\uFFFD[2J");
}

}  // namespace
}  // namespace quorvan::app
