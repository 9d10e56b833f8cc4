// The local store in the front end, with a real store file in a temporary directory and the
// loopback fake site: stored copies drawn in the frame of the key and replaced by the fresh
// ones, the "+N" of a list, where a topic opens, offline runs, and a store that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/state.h"
#include "frame_rows.h"
#include "startup/local_store.h"
#include "store/sqlite.h"
#include "support/site_app.h"
#include "support/terminal_model.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using testing::kJSON;
using term::stripANSI;

constexpr auto npos = std::string::npos;

// Floors 1..n, each reading "<prefix><n>楼".
std::vector<core::Post> floorsOf(int n, const std::string& prefix) {
  std::vector<core::Post> posts;
  for (int i = 1; i <= n; ++i) posts.push_back(testing::postRec("u" + std::to_string(i), "", i, prefix + std::to_string(i) + "楼"));
  return posts;
}

// The fake site's answer for a topic of n floors, each reading "<prefix><n>楼".
std::string topicJSON(const std::string& title, int n, const std::string& prefix) {
  std::string posts;
  for (int i = 1; i <= n; ++i) {
    posts += std::string(i > 1 ? "," : "") + R"({"author":"u)" + std::to_string(i) + R"(","floor":)" + std::to_string(i) +
             R"(,"content":")" + prefix + std::to_string(i) + R"(楼"})";
  }
  return R"({"topic":{"title":")" + title + R"("},"posts":[)" + posts + "]}";
}

// Rows of a frame at 80x24: the header is row 1, the status row 23.
std::string header(const std::string& frame) { return stripANSI(testing::frameRows(frame).at(1)); }
std::string statusRow(const std::string& frame) {
  const auto rows = testing::frameRows(frame);
  return rows.contains(23) ? stripANSI(rows.at(23)) : std::string();
}

class StoreApp : public testing::SiteAppTest {
 protected:
  static std::string screenRow(const std::string& screen, int row) {
    std::size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
      at = screen.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : screen.substr(at, screen.find('\n', at) - at);
  }
  // What the screen showed after each write (frames write only what changed).
  const std::vector<std::string>& screens = fake.screens;

  void SetUp() override { a.store = openStore(settings()); }

  // The store's clock runs three hours behind the real one, so what it keeps is that old.
  store::StoreSettings settings() const {
    store::StoreSettings s;
    s.path = dir / "quorvan.db";
    s.clock = [n = storeNow] { return core::Time::fromUnix(*n); };
    return s;
  }
  static store::Store openStore(store::StoreSettings s) {
    auto opened = store::Store::open(std::move(s));
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
    return opened ? std::move(*opened) : store::Store{};
  }

  // Topic id kept in the store with n floors "旧<n>楼", read with all of them; lastFloor > 0
  // is the floor the user last had selected.
  void keep(const std::string& id, int n, std::int64_t lastFloor = 0) {
    ASSERT_TRUE(a.store.saveTopic(testing::topicRec(id, "旧主题 " + id, "amy", "技术"), floorsOf(n, "旧")));
    if (lastFloor > 0) {
      ASSERT_TRUE(a.store.saveLastFloor(id, lastFloor));
    }
  }
  void keepLatest(std::vector<core::Topic> list) {
    ASSERT_TRUE(a.store.saveTopicList(store::TopicListKey{"latest", "", 1}, "", list));
  }

  // How many times the frames written put text on their status row: a text that stays there
  // over several frames (until the next status replaces it) is told once.
  std::size_t framesTelling(const std::string& text) const {
    std::size_t n = 0;
    bool shown = false;
    for (const std::string& w : screens) {
      const bool now = screenRow(w, 23).find(text) != npos;
      n += now && !shown;
      shown = now;
    }
    return n;
  }

  testing::TempDir dir;
  std::shared_ptr<std::int64_t> storeNow = std::make_shared<std::int64_t>(core::Time::now().sec - 3 * 3600 - 30);
};

TEST_F(StoreApp, ReopenDrawsTheStoredCopyAtOnceThenTheFreshOne) {
  keep("7", 3, 2);
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("新标题", 3, "新"));
  a.openTopicID(ctx, "7", 0);

  // The one frame drawn before the answer came: the stored copy at the floor last selected,
  // marked with its age, and the loading mark.
  ASSERT_EQ(fake.writes.size(), 1u);
  const std::string keyFrame = fake.writes[0];
  EXPECT_NE(header(keyFrame).find("旧主题 7 · 本地副本 3小时前  [加载中…]"), npos) << header(keyFrame);
  EXPECT_NE(keyFrame.find("旧2楼"), npos);
  EXPECT_EQ(statusRow(keyFrame).find(" 共 3 楼 · j/k 在楼层间跳转 · b 返回"), 0u) << statusRow(keyFrame);

  // The fresh copy replaced it, the same floor still selected, and the mark is gone.
  EXPECT_EQ(a.topic.Title, "新标题");
  ASSERT_EQ(a.posts.size(), 3u);
  EXPECT_EQ(a.posts[1].Content, "新2楼");
  EXPECT_EQ(a.sel, 1);
  const std::string fresh = testing::frameOf(a);
  EXPECT_EQ(header(fresh).find("本地副本"), npos) << header(fresh);
  EXPECT_EQ(header(fresh).find("[加载中…]"), npos);
  EXPECT_NE(fresh.find("新2楼"), npos);
  EXPECT_EQ(fresh.find("旧2楼"), npos);
  EXPECT_EQ(a.status, "共 3 楼 · j/k 在楼层间跳转 · b 返回");

  // The store gets the fresh copy after the frame that shows it.
  EXPECT_EQ((*a.store.topic("7"))->posts[0].Content, "旧1楼");
  a.afterFrame();
  EXPECT_EQ((*a.store.topic("7"))->posts[0].Content, "新1楼");
  EXPECT_EQ((*a.store.readState("7"))->floors, 3);
}

TEST_F(StoreApp, AFailedOrStoppedFetchLeavesTheStoredCopy) {
  keep("7", 3, 2);
  int keys[2] = {-1, -1};
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(write(keys[1], "q", 1), 1);  // stays unread: every look at the keyboard finds a stop
  auto stopAtOnce = std::make_shared<core::StopProbe>();
  stopAtOnce->fd = keys[0];
  stopAtOnce->stopRequested = [] { return true; };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string status;
  } cases[] = {
      {"failed", [&] { site.reply("GET", "/topic/7", 500, "text/plain", "boom"); }, "主题打开失败: HTTP 500: boom"},
      {"stopped",
       [&] {
         site.reply("GET", "/topic/7", 200, kJSON, topicJSON("新标题", 3, "新"));
         a.stopKeys = stopAtOnce;
       },
       "已取消"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a.view = View::topics;
    c.arrange();
    *storeNow += 60;
    a.openTopicID(ctx, "7", 0);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.view, View::topic);
    EXPECT_EQ(a.backView, View::topics);
    ASSERT_EQ(a.posts.size(), 3u);
    EXPECT_EQ(a.posts[0].Content, "旧1楼");
    EXPECT_EQ(a.sel, 1);
    const std::string shown = testing::frameOf(a);
    EXPECT_NE(header(shown).find("旧主题 7 · 本地副本 3小时前"), npos) << header(shown);
    EXPECT_EQ(header(shown).find("[加载中…]"), npos);
    // Shown is read: the read state has the stored copy's floors, as of now.
    a.afterFrame();
    const auto read = a.store.readState("7");
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->readAt.sec, *storeNow);
    EXPECT_EQ((*read)->floors, 3);
  }
  a.stopKeys.reset();
  close(keys[0]);
  close(keys[1]);
}

TEST_F(StoreApp, EachListShowsItsStoredCopyWhileItLoads) {
  keepLatest({testing::topicRec("1", "旧列表", "amy", "技术")});
  core::Message m;
  m.From = "dave";
  m.Content = "旧私信";
  ASSERT_TRUE(a.store.saveMessages({m}));
  core::ActivityItem item;
  item.Kind = "回复";
  item.Title = "旧通知";
  ASSERT_TRUE(a.store.saveActivity("notifications", {item}));
  site.reply("GET", "/", 200, kJSON, R"([{"id":"2","title":"新列表"}])");
  site.reply("GET", "/user/1374", 200, kJSON,
             R"([{"id":"m1","from":"erin","content":"新私信","kind":"回复","title":"新通知","text":"新通知"}])");
  struct Case {
    const char* name;
    std::function<void()> load;
    std::string stored, fresh;
  } cases[] = {
      {"topic list", [&] { a.loadTopics(ctx); }, "旧列表", "新列表"},
      {"messages", [&] { a.loadMessages(ctx); }, "旧私信", "新私信"},
      {"activity", [&] { a.loadActivity(ctx, "notifications"); }, "旧通知", "新通知"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.writes.clear();
    c.load();
    ASSERT_EQ(fake.writes.size(), 1u);
    const std::string& shown = screens.back();  // the screen the load's one frame left
    EXPECT_NE(shown.find(c.stored), npos) << shown;
    EXPECT_NE(screenRow(shown, 1).find(" · 本地副本 3小时前  [加载中…]"), npos) << screenRow(shown, 1);
    const std::string fresh = testing::frameOf(a);
    EXPECT_NE(fresh.find(c.fresh), npos);
    EXPECT_EQ(fresh.find(c.stored), npos);
    EXPECT_EQ(header(fresh).find("本地副本"), npos) << header(fresh);
  }
  // A failed load keeps the stored copy on screen, with the error. (The fresh messages above
  // reach the store only after a frame of the run loop, so it still holds the old ones.)
  site.reply("GET", "/user/1374", 500, "text/plain", "down");
  a.view = View::topics;
  a.loadMessages(ctx);
  EXPECT_EQ(a.status, "私信加载失败: HTTP 500: down");
  EXPECT_EQ(a.view, View::messages);
  const std::string kept = testing::frameOf(a);
  EXPECT_NE(kept.find("旧私信"), npos);
  EXPECT_NE(header(kept).find("私信 · 本地副本 3小时前"), npos) << header(kept);
  // A reload in place fetches without drawing the stored copy over the list on screen.
  a.afterFrame();
  site.reply("GET", "/user/1374", 200, kJSON, R"([{"id":"m1","from":"erin","content":"新私信"}])");
  a.loadMessages(ctx);
  fake.writes.clear();
  site.reply("GET", "/user/1374", 200, kJSON, R"([{"id":"m1","from":"erin","content":"更新的私信"}])");
  a.reload(ctx);
  ASSERT_EQ(fake.writes.size(), 1u);
  EXPECT_NE(screens.back().find("新私信"), npos);
  EXPECT_EQ(screenRow(screens.back(), 1).find("本地副本"), npos);
}

TEST_F(StoreApp, ListShowsTheFloorsGainedSinceTheLastRead) {
  keep("7", 3);  // read with 3 floors
  keep("9", 3);  // read to its end: 2 replies and the opening floor
  site.reply("GET", "/", 200, kJSON,
             R"([{"id":"8","title":"没读过","replies":9,"category":"闲聊","author":"bo"},)"
             R"({"id":"7","title":"读过","replies":5,"category":"技术","author":"amy"},)"
             R"({"id":"9","title":"读完","replies":2,"category":"技术","author":"cy"}])");
  a.loadTopics(ctx);
  auto rows = testing::frameRows(testing::frameOf(a));
  // Row 2 is the column header; the topics follow, the first selected.
  EXPECT_TRUE(stripANSI(rows.at(3)).starts_with(" >没读过 9 · 闲聊 · bo ")) << rows.at(3);
  EXPECT_TRUE(stripANSI(rows.at(4)).starts_with("  读过 5 +3 · 技术 · amy ")) << rows.at(4);
  EXPECT_NE(rows.at(4).find(std::string(a.palette.fresh) + " +3\x1b[0m"), npos) << rows.at(4);
  EXPECT_TRUE(stripANSI(rows.at(5)).starts_with("  读完 2 · 技术 · cy ")) << rows.at(5);
  a.sel = 1;
  rows = testing::frameRows(testing::frameOf(a));
  EXPECT_TRUE(stripANSI(rows.at(4)).starts_with(" >读过 5 +3 · 技术 · amy ")) << rows.at(4);
  // The JSON:API's latest list counts the opening post among its comments.
  c->cfg.APIMode = true;
  rows = testing::frameRows(testing::frameOf(a));
  EXPECT_TRUE(stripANSI(rows.at(4)).starts_with(" >读过 5 +2 · 技术 · amy ")) << rows.at(4);
  c->cfg.APIMode = false;

  // Read now, with its 6 floors: back in the list it has gained none.
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("读过", 6, "新"));
  a.handleInput(ctx, "o");
  EXPECT_EQ(a.sel, 3);  // the first new floor
  a.handleInput(ctx, "b");
  EXPECT_TRUE(stripANSI(testing::frameRows(testing::frameOf(a)).at(4)).starts_with(" >读过 5 · 技术 · amy ")) << rows.at(4);
}

TEST_F(StoreApp, WhereATopicOpens) {
  struct Case {
    const char* name;
    std::string id;
    int storedFloors;  // 0: never read
    std::int64_t lastFloor;
    int freshFloors;
    std::int64_t asked;
    std::int64_t wantSel;
  } cases[] = {
      {"never read: the first floor", "11", 0, 0, 9, 0, 0},
      {"read to its end: the floor last selected", "12", 9, 6, 9, 0, 5},
      {"new floors: the first of them", "13", 4, 2, 9, 0, 4},
      {"a floor asked for (a footprint, a notification) wins", "14", 4, 3, 9, 2, 1},
      {"read before, no floor kept: the first floor", "15", 4, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.storedFloors > 0) keep(c.id, c.storedFloors, c.lastFloor);
    site.reply("GET", "/topic/" + c.id, 200, kJSON, topicJSON("主题", c.freshFloors, "新"));
    a.view = View::topics;
    a.openTopicID(ctx, c.id, c.asked);
    EXPECT_EQ(a.view, View::topic);
    EXPECT_EQ(a.sel, c.wantSel);
    // The selected floor is on screen.
    a.layout();
    const std::int64_t at = a.floorStarts.at(static_cast<std::size_t>(a.sel));
    EXPECT_GE(at, a.scroll);
    EXPECT_LT(at, a.scroll + a.viewportHeight());
    if (c.wantSel == 0) {
      EXPECT_EQ(a.scroll, 0);
    }
  }
}

TEST_F(StoreApp, LeavingATopicKeepsItsFloor) {
  site.reply("GET", "/topic/21", 200, kJSON, topicJSON("长帖", 5, "新"));
  a.openTopicID(ctx, "21", 0);
  a.afterFrame();
  a.handleInput(ctx, "jj");
  a.afterFrame();
  EXPECT_EQ((*a.store.readState("21"))->lastFloor, 0);  // still reading: nothing kept yet
  a.handleInput(ctx, "b");
  a.afterFrame();
  EXPECT_EQ((*a.store.readState("21"))->lastFloor, 3);
  // Opened again: at that floor; left by quitting: the floor then selected is kept.
  a.openTopicID(ctx, "21", 0);
  EXPECT_EQ(a.sel, 2);
  a.handleInput(ctx, "k");
  a.finishStore();
  EXPECT_EQ((*a.store.readState("21"))->lastFloor, 2);
}

TEST_F(StoreApp, OfflineReadsTheStoreAndRefusesWhatNeedsTheSite) {
  keepLatest({testing::topicRec("7", "读过", "amy", "技术", 2)});
  keep("7", 3);
  a.local.offline = true;
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "离线模式 · 全部板块 · 第 1 页 · 已加载 1 个主题");
  EXPECT_NE(header(testing::frameOf(a)).find("全部板块 第 1 页 · 本地副本 3小时前  [离线]"), npos)
      << header(testing::frameOf(a));
  a.handleInput(ctx, "o");
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.status, "离线模式 · 共 3 楼 · j/k 在楼层间跳转 · b 返回");
  EXPECT_EQ(a.posts.at(2).Content, "旧3楼");

  const std::pair<std::string, std::string> refused[] = {
      {"c", "离线模式: 签到需要连接站点"},
      {"r", "离线模式: 刷新需要连接站点"},
  };
  for (const auto& [key, status] : refused) {
    a.handleInput(ctx, key);
    EXPECT_EQ(a.status, status) << key;
    EXPECT_EQ(a.view, View::topic) << key;
  }
  EXPECT_TRUE(fake.reads.empty());  // no editor or picker asked for a key
  a.handleInput(ctx, "b");
  a.handleInput(ctx, "g");
  EXPECT_EQ(a.status, "离线模式: 选择板块需要连接站点");
  a.handleInput(ctx, "l");  // a page not stored
  EXPECT_EQ(a.status, "离线模式: 本地没有存储这一页");
  EXPECT_EQ(a.page, 1);
  EXPECT_EQ(a.topics.at(0).Title, "读过");
  a.handleInput(ctx, "m");
  EXPECT_EQ(a.status, "离线模式: 本地没有存储私信");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(StoreApp, ASiteOutOfReachAtStartUpTurnsTheRunOffline) {
  keepLatest({testing::topicRec("7", "读过", "amy", "技术", 2)});
  keep("7", 3);
  site.stop();
  fake.bursts = {"o", "q"};
  ASSERT_TRUE(a.runLoop(ctx));
  EXPECT_TRUE(a.local.offline);
  // The stored list was on screen while the site was tried.
  ASSERT_FALSE(fake.writes.empty());
  EXPECT_NE(fake.writes[0].find("读过"), npos);
  EXPECT_NE(header(fake.writes[0]).find("本地副本 3小时前  [加载中…]"), npos) << header(fake.writes[0]);
  EXPECT_EQ(framesTelling(" 无法连接站点，已转为离线模式 · 全部板块加载失败: "), 1u);
  // The topic opens from the store, without the site.
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.posts.at(0).Content, "旧1楼");
  EXPECT_EQ(a.status, "离线模式 · 共 3 楼 · j/k 在楼层间跳转 · b 返回");
}

// Offline the editors open; what is written stays as the target's draft and nothing is sent.
// Online, the same key offers it again.
TEST_F(StoreApp, OfflineTheEditorsKeepWhatIsWrittenAsDrafts) {
  keep("7", 3);
  a.local.offline = true;
  a.openTopicID(ctx, "7", 0);
  struct Case {
    std::string keys;
    std::string status;
    store::DraftKind kind;
    std::string target;
    std::string body;
  };
  const Case cases[] = {
      {"a", "离线：已存为草稿，连接站点后按 a 发送", store::DraftKind::reply, "7", "离线回复"},
      {"t", "离线：已存为草稿，连接站点后按 t 发送", store::DraftKind::topic, "", "离线正文"},
      {"s", "离线：已存为草稿，连接站点后按 s 发送", store::DraftKind::message, "42", "离线私信"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.kind == store::DraftKind::topic) {
      input({"标题\r", c.body + "\r"});
    } else if (c.kind == store::DraftKind::message) {
      input({"42\r", c.body + "\r"});
    } else {
      input({"\x15" + c.body + "\r"});
    }
    a.handleInput(ctx, c.keys);
    EXPECT_EQ(a.status, c.status);
    auto kept = a.store.draft(c.kind, c.target);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->body, c.body);
  }
  EXPECT_TRUE(site.requests().empty());

  // Online again, the reply key offers the draft and sends it.
  a.local.offline = false;
  site.reply("POST", "/reply_edit", 200, kJSON, R"({"ok":1})");
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("旧主题 7", 4, "新"));
  input({"\r"});
  a.handleInput(ctx, "a");
  EXPECT_EQ(a.status, "已刷新 · 共 4 楼");
  ASSERT_TRUE(site.find("POST", "/reply_edit"));
  EXPECT_EQ(site.find("POST", "/reply_edit")->files.at("body"), "离线回复");
  EXPECT_FALSE(*a.store.draft(store::DraftKind::reply, "7"));
}

// A run that fell offline because the site could not be reached tries it again on every load
// the user asks for, and is back online once it answers.
TEST_F(StoreApp, ARunThatFellOfflineComesBackWhenTheSiteAnswers) {
  keepLatest({testing::topicRec("7", "读过", "amy", "技术", 2)});
  keep("7", 3);
  // The network is gone: the client's site is a port where nothing listens.
  testing::FakeSite gone;
  gone.stop();
  client::Config cfg = client::DefaultConfig();
  cfg.BaseURL = gone.url();
  cfg.TimeoutSec = 5;
  const auto away = client::New(cfg);
  a.siteClient = away.get();
  fake.bursts = {"o"};
  ASSERT_FALSE(a.runLoop(ctx));  // the keys ran out
  EXPECT_TRUE(a.local.offline);
  // Still unreachable: the stored copy, read as offline; a reload says that it failed.
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.status, "离线模式 · 共 3 楼 · j/k 在楼层间跳转 · b 返回");
  a.handleInput(ctx, "r");
  EXPECT_TRUE(a.status.starts_with("离线模式 · 刷新失败: ")) << a.status;
  EXPECT_EQ(a.posts.at(2).Content, "旧3楼");

  // The network is back: r reloads from the site, and the run is online.
  a.siteClient = c.get();
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("旧主题 7", 4, "新"));
  a.handleInput(ctx, "r");
  EXPECT_FALSE(a.local.offline);
  EXPECT_EQ(a.status, "已刷新 · 共 4 楼");
  a.afterFrame();
  EXPECT_EQ(a.posts.at(3).Content, "新4楼");
  EXPECT_EQ(header(testing::frameOf(a)).find("[离线]"), npos) << header(testing::frameOf(a));
  EXPECT_EQ((*a.store.topic("7"))->posts.size(), 4u);  // the stored copy refreshed
  // A run asked to be offline stays so, and refuses a reload.
  a.local.offline = true;
  a.handleInput(ctx, "r");
  EXPECT_EQ(a.status, "离线模式: 刷新需要连接站点");
}

TEST_F(StoreApp, WritesWaitForTheFrameThatShowsTheLoad) {
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"新帖","replies":1}])");
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("新帖", 2, "新"));
  // For every frame: whether the list and the topic were in the store when it was written.
  struct Drawn {
    std::string frame;
    bool listStored, topicStored;
  };
  std::vector<Drawn> drawn;
  const auto draw = a.term.write;
  a.term.write = [&](std::string_view f) {
    const bool listStored = a.store.topicList({"latest", "", 1}).value().has_value();
    const bool topicStored = a.store.topic("7").value().has_value();
    draw(f);
    drawn.push_back({screens.back(), listStored, topicStored});
  };
  fake.bursts = {"o", "q"};
  ASSERT_TRUE(a.runLoop(ctx));
  const auto firstShowing = [&](const std::string& status) -> const Drawn* {
    for (const Drawn& d : drawn)
      if (screenRow(d.frame, 23).find(status) != npos && screenRow(d.frame, 1).find("[加载中…]") == npos) {
        return &d;
      }
    return nullptr;
  };
  const Drawn* list = firstShowing("已加载 1 个主题");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->listStored);
  const Drawn* topic = firstShowing("共 2 楼");
  ASSERT_NE(topic, nullptr);
  EXPECT_TRUE(topic->listStored);
  EXPECT_FALSE(topic->topicStored);
  EXPECT_TRUE(a.store.topic("7").value().has_value());
}

// Keys read in one burst make one frame: each topic opened among them is kept with its own
// floors, though only the last is still on screen when the writes are made.
TEST_F(StoreApp, TopicsOpenedBeforeOneFrameAreEachKeptWhole) {
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"甲"},{"id":"8","title":"乙"}])");
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("甲", 2, "甲"));
  site.reply("GET", "/topic/8", 200, kJSON, topicJSON("乙", 3, "乙"));
  a.loadTopics(ctx);
  a.handleInput(ctx, "objo");
  ASSERT_EQ(a.topic.ID, "8");
  a.afterFrame();
  for (const auto& [id, floors] : {std::pair<std::string, std::string>{"7", "甲1楼|甲2楼|"}, {"8", "乙1楼|乙2楼|乙3楼|"}}) {
    const auto kept = a.store.topic(id);
    ASSERT_TRUE(kept && *kept) << id;
    std::string got;
    for (const core::Post& p : (*kept)->posts) got += p.Content + "|";
    EXPECT_EQ(got, floors) << id;
  }
  EXPECT_TRUE(a.local.postsHeld.empty());
}

TEST_F(StoreApp, AFailedWriteIsToldOnceAndTheRunGoesOn) {
  store::StoreSettings s = settings();
  s.busyTimeout = std::chrono::milliseconds(0);
  a.store = openStore(s);
  // Another client holds the write lock for the whole run.
  auto other = store::Connection::open(s.path, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other.has_value());
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"甲"},{"id":"8","title":"乙"}])");
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("甲", 2, "甲"));
  site.reply("GET", "/topic/8", 200, kJSON, topicJSON("乙", 3, "乙"));
  fake.bursts = {"o", "j", "b", "j", "o", "q"};
  ASSERT_TRUE(a.runLoop(ctx));
  EXPECT_EQ(framesTelling(" 写入本地存储失败: "), 1u);
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "8");
  EXPECT_EQ(a.status, "共 3 楼 · j/k 在楼层间跳转 · b 返回");
  EXPECT_TRUE(other->exec("ROLLBACK"));
}

// A store that cannot be opened (its directory is read-only) leaves the run without one: the
// status line says so once, and everything else works. Run as a user for whom permission
// bits count.
TEST_F(StoreApp, AStoreThatCannotBeOpenedIsToldOnce) {
  a.store = store::Store{};  // the fixture's own is closed before the check's process starts
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"甲","replies":4}])");
  site.reply("GET", "/topic/7", 200, kJSON, topicJSON("甲", 5, "甲"));
  const std::string locked = dir / "locked";
  EXPECT_EQ(testing::runUnprivileged(dir.path(), [&]() -> std::string {
              if (mkdir(locked.c_str(), 0500) != 0) return "mkdir failed";
              startup::OpenedStore opened =
                  startup::openLocalStore(startup::storeSettingsFor(client::Config{}, locked + "/config.json", false));
              if (opened.store.isOpen()) return "a store was opened in a read-only directory";
              // The reason names the file (the status row shows what fits of it).
              if (opened.notices.size() != 1 || !opened.notices[0].starts_with("本地存储不可用: ") ||
                  opened.notices[0].find(locked + "/quorvan.db") == npos)
                return "notices: " + (opened.notices.empty() ? std::string("none") : opened.notices[0]);
              a.store = std::move(opened.store);
              a.local.notices = std::move(opened.notices);
              fake.bursts = {"o", "j", "b", "o", "q"};
              if (!a.runLoop(ctx)) return "the run failed";
              if (framesTelling(" 本地存储不可用: ") != 1) return "told " + std::to_string(framesTelling("本地存储不可用")) + " times";
              if (framesTelling("全部板块 · 第 1 页 · 已加载 1 个主题") < 1) return "the list status is not shown";
              if (a.view != View::topic || a.sel != 0 || a.posts.size() != 5) return "the topic did not open at its first floor";
              if (std::filesystem::exists(locked + "/quorvan.db")) return "a file was made";
              return "";
            }),
            "");
}

}  // namespace
}  // namespace quorvan::app
