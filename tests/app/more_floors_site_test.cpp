// A topic in API mode against a stock forum server: the floors it names but does not send come
// on the worker after the first frame, and are put in on the run loop's thread; floors that do
// not come are told. The test waits for the worker's wakes, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/state.h"
#include "fake_terminal.h"
#include "support/fake_site.h"
#include "support/stock_forum.h"
#include "support/wakes.h"

namespace quorvan::app {
namespace {

using testing::StockDiscussion;
using testing::stockPosts;

class StockSiteApp : public ::testing::Test {
 protected:
  testing::FakeSite site;
  std::unique_ptr<client::Client> c = [this] {
    client::Config cfg = client::DefaultConfig();
    cfg.BaseURL = site.url();
    cfg.APIMode = true;
    cfg.TimeoutSec = 5;
    return client::New(cfg);
  }();
  testing::FakeTerminal fake;
  App a = testing::testApp(*c, fake);
  testing::Wakes wakes;
  Context ctx = Context::background();

  void SetUp() override { a.worker.setWake(wakes.hook()); }

  // Waits for the n-th wake and takes what is finished.
  std::size_t take(int n) {
    wakes.waitFor(n);
    return a.worker.takeFinished();
  }

  std::vector<std::int64_t> floors() const {
    std::vector<std::int64_t> out;
    for (const core::Post& p : a.posts) out.push_back(p.Floor);
    return out;
  }
};

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to, std::vector<std::int64_t> skip = {}) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = from; i <= to; ++i)
    if (std::ranges::find(skip, i) == skip.end()) out.push_back(i);
  return out;
}

TEST_F(StockSiteApp, TheRestComesAfterTheFirstFrame) {
  StockDiscussion d;
  d.posts = stockPosts(85);
  testing::serveStock(site, d);
  a.openTopicID(ctx, "7", 0);
  // The topic shows with its first forty floors; the other forty-five are on their way.
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(floors(), range(1, 40));
  EXPECT_EQ(a.status, "共 85 楼 · j/k 在楼层间跳转 · b 返回");
  EXPECT_EQ(a.posts[0].Content, "第 1 楼\n");
  a.render();
  EXPECT_NE(fake.written.find("第 1 楼"), std::string::npos);

  int seen = 0;
  std::size_t taken = 0;
  while (taken < 3) taken += take(++seen);
  EXPECT_EQ(floors(), range(1, 85));
  EXPECT_EQ(a.status, "共 85 楼 · j/k 在楼层间跳转 · b 返回");  // nothing failed
  const auto requests = site.requests();
  std::vector<std::vector<std::string>> batches;
  for (const auto& r : requests)
    if (r.path == "/api/posts") batches.push_back(testing::askedIDs(r));
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[1].front(), "9041");
  EXPECT_EQ(batches[2].front(), "9061");
  EXPECT_EQ(batches[3], (std::vector<std::string>{"9081", "9082", "9083", "9084", "9085"}));
}

TEST_F(StockSiteApp, FloorsThatDoNotComeAreTold) {
  struct Case {
    const char* name;
    std::set<std::string> withheld;
    int postsStatus;
    std::vector<std::int64_t> wantFirst;  // after the open
    const char* statusFirst;              // after the open
    std::vector<std::int64_t> want;       // after the rest came
    const char* status;                   // after the rest came, the open's status replaced meanwhile
  } cases[] = {
      {"an id of the first batch left out", {"9030"}, 200, range(1, 40, {30}), "部分楼层加载失败", range(1, 45, {30}),
       "其他"},
      {"an id of a later batch left out", {"9044"}, 200, range(1, 40), "共 45 楼 · j/k 在楼层间跳转 · b 返回",
       range(1, 45, {44}), "部分楼层加载失败"},
      {"every batch fails", {}, 500, range(1, 20), "部分楼层加载失败", range(1, 20), "部分楼层加载失败"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StockDiscussion d;
    d.posts = stockPosts(45);
    d.withheld = k.withheld;
    d.postsStatus = k.postsStatus;
    testing::serveStock(site, d);
    const int before = wakes.count();
    a.openTopicID(ctx, "7", 0);
    EXPECT_EQ(floors(), k.wantFirst);
    EXPECT_EQ(a.status, k.statusFirst);
    a.setStatus("其他");
    EXPECT_EQ(take(before + 1), 1u);
    EXPECT_EQ(floors(), k.want);
    EXPECT_EQ(a.status, k.status);
  }
}

// Floors put in before the selected one keep it selected, where it was on the screen.
TEST_F(StockSiteApp, TheSelectedFloorStaysPut) {
  StockDiscussion d;
  d.posts = stockPosts(45);
  d.alsoIncluded = {"9045"};
  testing::serveStock(site, d);
  a.openTopicID(ctx, "7", 45);
  std::vector<std::int64_t> first = range(1, 40);
  first.push_back(45);
  ASSERT_EQ(floors(), first);
  ASSERT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 45);
  a.layout();
  const std::int64_t onScreen = a.floorStarts[static_cast<std::size_t>(a.sel)] - a.scroll;
  EXPECT_EQ(take(1), 1u);
  EXPECT_EQ(floors(), range(1, 45));
  EXPECT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 45);
  a.layout();
  EXPECT_EQ(a.floorStarts[static_cast<std::size_t>(a.sel)] - a.scroll, onScreen);
}

// A topic read before, with floors added since: the batch fetched before the first frame is the
// one from the first new floor, and the topic opens there; the floors before it come afterwards.
TEST_F(StockSiteApp, TheFirstBatchIsTheOneTheScreenNeeds) {
  StockDiscussion d;
  d.posts = stockPosts(120);
  testing::serveStock(site, d);
  a.local.reads["7"] = store::ReadState{core::Time{}, 90, 85};
  a.openTopicID(ctx, "7", 0);
  std::vector<std::int64_t> first = range(1, 20);
  for (std::int64_t f : range(91, 110)) first.push_back(f);
  ASSERT_EQ(floors(), first);
  EXPECT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 91);
  EXPECT_EQ(a.status, "共 120 楼 · j/k 在楼层间跳转 · b 返回");
  int seen = 0;
  std::size_t taken = 0;
  while (taken < 4) taken += take(++seen);  // 111-120 and on to 21-90, twenty at a time
  EXPECT_EQ(floors(), range(1, 120));
  EXPECT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 91);  // still where the open put it
  std::vector<std::string> firstAsked;
  for (const auto& r : site.requests())
    if (r.path == "/api/posts") firstAsked.push_back(testing::askedIDs(r).front());
  EXPECT_EQ(firstAsked, (std::vector<std::string>{"9091", "9111", "9031", "9051", "9071"}));
}

// A reload in API mode fetches first the batch from the selected floor, and keeps it selected
// and on the screen.
TEST_F(StockSiteApp, AReloadKeepsTheSelectedFloor) {
  StockDiscussion d;
  d.posts = stockPosts(85);
  testing::serveStock(site, d);
  a.openTopicID(ctx, "7", 0);
  int seen = 0;
  std::size_t taken = 0;
  while (taken < 3) taken += take(++seen);
  ASSERT_EQ(floors(), range(1, 85));
  a.sel = floorToIndex(a.posts, 70);
  a.scroll = 0;
  a.reload(ctx);
  EXPECT_EQ(a.status, "已刷新 · 共 85 楼");
  std::vector<std::int64_t> part = range(1, 40);
  part.resize(20);
  for (std::int64_t f : range(70, 85)) part.push_back(f);
  for (std::int64_t f : range(21, 24)) part.push_back(f);
  std::ranges::sort(part);
  ASSERT_EQ(floors(), part);
  EXPECT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 70);
  a.layout();
  const std::int64_t at = a.floorStarts[static_cast<std::size_t>(a.sel)];
  EXPECT_GE(at, a.scroll);
  EXPECT_LT(at, a.scroll + a.viewportHeight());
  taken = 0;
  while (taken < 3) taken += take(++seen);
  EXPECT_EQ(floors(), range(1, 85));
  EXPECT_EQ(a.posts[static_cast<std::size_t>(a.sel)].Floor, 70);
}

// Another topic opened meanwhile: what still comes for the first one is dropped.
TEST_F(StockSiteApp, AnotherTopicDropsTheRest) {
  StockDiscussion d;
  d.posts = stockPosts(45);
  testing::serveStock(site, d);
  a.openTopicID(ctx, "7", 0);
  ASSERT_EQ(a.posts.size(), 40u);
  StockDiscussion other;
  other.id = "8";
  other.posts = stockPosts(3, 8001, false);
  testing::serveStock(site, other);
  a.openTopicID(ctx, "8", 0);
  EXPECT_EQ(floors(), range(1, 3));
  // A batch of the first topic that was fetched all the same changes nothing.
  a.takeMoreFloors("7", 5, client::PostBatch{{core::Post{}}, 0});
  EXPECT_EQ(floors(), range(1, 3));
  a.worker.stop();
  EXPECT_EQ(a.worker.takeFinished(), 0u);
  EXPECT_EQ(floors(), range(1, 3));
}

}  // namespace
}  // namespace quorvan::app
