// The search list against the loopback fake site, in page mode and in API mode: its request,
// its pages, opening a result and back, a reload, nothing found, a failure; the local store's
// hits after the site's first page, and the store alone offline or out of reach.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/state.h"
#include "frame_rows.h"
#include "support/site_app.h"
#include "support/temp_dir.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using testing::kJSON;
using term::stripANSI;

constexpr const char* kAPI = "application/vnd.api+json";
// "输入法" as a query value.
constexpr const char* kWordsQuery = "q=%E8%BE%93%E5%85%A5%E6%B3%95";

class SiteSearch : public testing::SiteAppTest {
 protected:
  testing::TempDir dir;
  void SetUp() override {
    store::StoreSettings s;
    s.path = dir / "quorvan.db";
    auto opened = store::Store::open(std::move(s));
    ASSERT_TRUE(opened) << opened.error().message;
    a.store = std::move(*opened);
    // Read before: topic 8 (also among the site's results) and topic 9 (which the site does not give).
    ASSERT_TRUE(a.store.saveTopic(testing::topicRec("8", "输入法选哪个", "amy", "技术"),
                                  {testing::postRec("amy", "", 1, "如题")}));
    ASSERT_TRUE(a.store.saveTopic(testing::topicRec("9", "周末爬山", "bo", "生活"),
                                  {testing::postRec("bo", "", 1, "去吗"), testing::postRec("cy", "", 2, "换了输入法再说")}));
  }
  // `/`, the words and Enter, in the topic list.
  void search(const std::string& words) {
    a.view = View::topics;
    fake.bursts = {words + "\r"};
    a.handleInput(ctx, "/");
  }
  std::string headerRow() { return stripANSI(testing::frameRows(testing::frameOf(a)).at(1)); }
  std::string ids() const {
    std::string out;
    for (const core::Topic& t : a.topics) out += (out.empty() ? "" : " ") + t.ID;
    return out;
  }
};

TEST_F(SiteSearch, PageModeWithTheStoresHitsAfterTheFirstPage) {
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"输入法问题","replies":3},{"id":"8","title":"输入法选哪个"}])");
  search("输入法");
  EXPECT_EQ(site.last().path, "/");
  EXPECT_EQ(site.last().query, std::string(kWordsQuery) + "&p=1");
  EXPECT_EQ(a.listKind, ListKind::search);
  EXPECT_EQ(ids(), "7 8 9");  // 9 is the store's; 8 the site gave already
  EXPECT_EQ(a.status, "搜索「输入法」 · 第 1 页 · 站点 2 个 · 本地 1 个");
  EXPECT_NE(headerRow().find("搜索：输入法 第 1 页"), std::string::npos) << headerRow();
  // Only the store's hit is marked.
  a.sel = 0;
  a.layout();
  std::string marks;
  for (const std::string& line : a.shownLines) marks += stripANSI(line).find("（本地）") != std::string::npos ? 'L' : '.';
  EXPECT_EQ(marks, "...L");  // the column header, 7, 8, 9

  // The next page is the site's alone; h goes back, r loads the same page again.
  site.reply("GET", "/", 200, kJSON, R"([{"id":"17","title":"第二页的输入法"}])");
  a.handleInput(ctx, "l");
  EXPECT_EQ(site.last().query, std::string(kWordsQuery) + "&p=2");
  EXPECT_EQ(ids(), "17");
  EXPECT_EQ(a.page, 2);
  a.handleInput(ctx, "r");
  EXPECT_EQ(site.last().query, std::string(kWordsQuery) + "&p=2");
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"输入法问题","replies":3},{"id":"8","title":"输入法选哪个"}])");
  a.handleInput(ctx, "h");
  EXPECT_EQ(site.last().query, std::string(kWordsQuery) + "&p=1");
  EXPECT_EQ(ids(), "7 8 9");

  // The store's hit opens at the floor that holds the words (from the site, as any topic), and b
  // comes back to the results.
  site.reply("GET", "/topic/9", 200, kJSON,
             R"({"topic":{"title":"周末爬山"},"posts":[{"author":"bo","floor":1,"content":"去吗"},{"author":"cy","floor":2,"content":"换了输入法再说"}]})");
  a.sel = 2;
  a.handleInput(ctx, "o");
  ASSERT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "9");
  EXPECT_EQ(a.sel, 1);
  a.handleInput(ctx, "b");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.listKind, ListKind::search);
  EXPECT_EQ(ids(), "7 8 9");
  EXPECT_EQ(a.sel, 2);
}

TEST_F(SiteSearch, TheEndpointIsConfigurable) {
  c->cfg.Endpoints.Search = "/search?type=topic";
  site.reply("GET", "/search", 200, kJSON, R"([])");
  search("vim rust");
  EXPECT_EQ(site.last().path, "/search");
  EXPECT_EQ(site.last().query, "type=topic&q=vim+rust&p=1");
  EXPECT_EQ(a.status, "没有找到与「vim rust」相关的主题");
  EXPECT_TRUE(a.topics.empty());
}

TEST_F(SiteSearch, APIModeFiltersTheDiscussions) {
  c->cfg.APIMode = true;
  site.reply("GET", "/api/discussions", 200, kAPI,
             R"({"data":[{"type":"discussions","id":"41","attributes":{"title":"Vim 与输入法"}}]})");
  search("输入法");
  EXPECT_EQ(site.last().path, "/api/discussions");
  EXPECT_EQ(site.last().query, "filter[q]=%E8%BE%93%E5%85%A5%E6%B3%95&page[offset]=0");
  EXPECT_EQ(ids(), "41 9 8");  // the store's hits, read most recently first
  a.handleInput(ctx, "l");
  EXPECT_EQ(site.last().query, "filter[q]=%E8%BE%93%E5%85%A5%E6%B3%95&page[offset]=20");
  EXPECT_EQ(ids(), "41");
}

TEST_F(SiteSearch, AFailureKeepsTheListShown) {
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"最新"}])");
  a.loadTopics(ctx);
  site.reply("GET", "/", 500, "text/plain", "boom");
  search("输入法");
  EXPECT_EQ(a.status, "搜索失败: HTTP 500: boom");
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(ids(), "7");
  EXPECT_TRUE(a.search.words.empty());
  // Past the last page the page shown stays.
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"输入法"}])");
  search("输入法");
  site.reply("GET", "/", 200, kJSON, R"([])");
  a.handleInput(ctx, "l");
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.status, "搜索「输入法」 · 没有更多结果");
  EXPECT_EQ(ids(), "7 9 8");
}

TEST_F(SiteSearch, OfflineTheStoreAlone) {
  a.local.offline = true;
  search("输入法");
  EXPECT_TRUE(site.requests().empty());
  EXPECT_EQ(ids(), "9 8");  // read most recently first
  EXPECT_EQ(a.status, "本地结果 · 2 个主题");
  EXPECT_NE(headerRow().find("搜索：输入法 · 本地结果"), std::string::npos) << headerRow();
  a.handleInput(ctx, "l");
  EXPECT_EQ(a.status, "本地结果只有一页");
  EXPECT_EQ(a.page, 1);
  search("没有的词");
  EXPECT_EQ(a.status, "本地没有找到与「没有的词」相关的主题");
  // A two-character word, and opening a hit at its floor from the store.
  search("换了");
  EXPECT_EQ(ids(), "9");
  a.handleInput(ctx, "o");
  ASSERT_EQ(a.view, View::topic);
  EXPECT_EQ(a.sel, 1);
}

TEST_F(SiteSearch, OutOfReachTheStoreAlone) {
  site.stop();
  search("输入法");
  EXPECT_EQ(ids(), "9 8");
  EXPECT_EQ(a.status, "无法连接站点 · 本地结果 · 2 个主题");
}

}  // namespace
}  // namespace quorvan::app
