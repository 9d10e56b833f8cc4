// Drafts: text typed for a post that was not posted stays as its target's draft, the editor
// opens on it again, a successful post clears it; in the run's memory and, through a real
// store file, across runs.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/drafts.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"
#include "support/files.h"
#include "support/site_app.h"
#include "store/sqlite.h"
#include "support/temp_dir.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using store::Draft;
using store::DraftKind;
using term::padRunes;
using term::stripANSI;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::testApp;

constexpr int kInputRow = 23;  // the editor's input line in a 24-row terminal

// The input line as drawn (" > " and the text, padded as the editor pads it).
std::string inputLine(std::string_view text) { return padRunes(" > " + std::string(text), 79); }

// Every drawing of the editor's input line since the fake's writes were last cleared (a
// picker's title, drawn on the same row, left out).
std::vector<std::string> inputLines(const FakeTerminal& fake) {
  std::vector<std::string> out;
  for (const std::string& w : fake.writes) {
    auto rows = testing::frameRows(w);
    if (rows.size() != 1 || rows.begin()->first != kInputRow) continue;
    std::string line = stripANSI(rows.begin()->second);
    if (line.starts_with(" > ")) out.push_back(std::move(line));
  }
  return out;
}

// The draft as "title|body", or "none".
std::string draftText(App& a, DraftKind kind, const std::string& target) {
  const auto d = a.findDraft(kind, target);
  return d ? d->title + "|" + d->body : "none";
}

Draft draftWith(DraftKind kind, std::string title, std::string body) {
  Draft d = draftOf(kind, "7", std::move(body));
  d.title = std::move(title);
  return d;
}

TEST(DraftRules, WhatIsWorthKeeping) {
  struct Case {
    Draft d;
    bool keep;
  } cases[] = {
      {draftWith(DraftKind::reply, "", "@bob #2 "), false},  // the mention the editor offers by itself
      {draftWith(DraftKind::reply, "", "@bob #2 \n  "), false},
      {draftWith(DraftKind::reply, "", "@bob"), false},
      {draftWith(DraftKind::reply, "", "@bob #2 好"), true},
      {draftWith(DraftKind::reply, "", "好"), true},
      {draftWith(DraftKind::reply, "", " \t\n\u3000"), false},
      {draftWith(DraftKind::topic, "", ""), false},
      {draftWith(DraftKind::topic, " ", "\n"), false},
      {draftWith(DraftKind::topic, "标题", ""), true},
      {draftWith(DraftKind::topic, "", "正文"), true},
      {draftWith(DraftKind::message, "", "@bob #2 "), true},  // only a reply is offered a mention
      {draftWith(DraftKind::message, "", "  "), false},
  };
  for (const Case& c : cases) EXPECT_EQ(hasDraftText(c.d), c.keep) << c.d.title << "|" << c.d.body;
}

TEST(DraftRules, TheDraftsForumIsHighlightedFirst) {
  const std::vector<core::Forum> forums = {{"1", "甲", false}, {"4", "乙", true}, {"5", "丙", false}};
  auto selected = [](const std::vector<core::Forum>& fs) {
    std::string ids;
    for (const core::Forum& f : fs)
      if (f.Selected) ids += f.ID;
    return ids;
  };
  EXPECT_EQ(selected(withDraftForum(forums, "5")), "5");
  EXPECT_EQ(selected(withDraftForum(forums, "1")), "1");
  EXPECT_EQ(selected(withDraftForum(forums, "9")), "4");  // gone from the list: the site's choice
  EXPECT_EQ(selected(withDraftForum(forums, "")), "4");
}

class Drafts : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();

  void input(std::vector<FakeInput> in) {
    fake.bursts.assign(in.begin(), in.end());
    fake.writes.clear();
  }
};

TEST_F(Drafts, AReplyKeptFromTheEditorOpensAgainWithoutASecondMention) {
  a.openTopicID(ctx, "101", 2);  // floor 2, by "you"
  const std::string firstFloor = "@" + a.posts[0].Author + " #1 ";
  input({"你好", "\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已取消，草稿已保留");
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "|@you #2 你好");

  // Opened again, on another floor: the draft as it was, its mention once.
  a.sel = 0;
  input({"\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(inputLines(fake), std::vector{inputLine("@you #2 你好")});
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "|@you #2 你好");

  // Another topic has its own (none).
  a.topic.ID = "102";
  input({"\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(inputLines(fake), std::vector{inputLine(firstFloor)});
  EXPECT_EQ(draftText(a, DraftKind::reply, "102"), "none");  // the mention alone is no draft
  a.topic.ID = "101";

  // Ctrl+U empties the editor; left empty, the draft is gone and the mention comes back.
  input({"\x15", "\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "none");
  input({"好", "\x1b"});
  a.promptReply(ctx);
  EXPECT_EQ(inputLines(fake).front(), inputLine(firstFloor));
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "|" + firstFloor + "好");

  // Posted from the draft: cleared.
  input({"\r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已刷新 · 共 2 楼");
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "none");

  // A blank text submitted is a cancel, and clears the draft like an empty editor.
  input({"x", "\x1b"});
  a.promptReply(ctx);
  input({"\x15  \r"});
  a.promptReply(ctx);
  EXPECT_EQ(a.status, "已取消");
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "none");
}

TEST_F(Drafts, ANewTopicKeepsItsForumTitleAndBody) {
  // The picker moves from the preselected 社区治理 (5/7) to 我要推广 (6/7).
  input({"\x1b[C", "\r", "标题\r", "正文", "\x1b"});
  a.promptNewTopic(ctx);
  EXPECT_EQ(a.status, "已取消，草稿已保留");
  const auto kept = a.findDraft(DraftKind::topic, "");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->forumID, "8");
  EXPECT_EQ(kept->forumName, "我要推广");
  EXPECT_EQ(kept->title + "|" + kept->body, "标题|正文");

  // Opened again: the draft's forum first, then its title and its body in the editors.
  input({"\r", "\r", "\x1b"});
  a.promptNewTopic(ctx);
  EXPECT_NE(stripANSI(fake.written).find(" 板块 6/7  "), std::string::npos);
  EXPECT_EQ(inputLines(fake), (std::vector{inputLine("标题"), inputLine("正文")}));
  EXPECT_EQ(draftText(a, DraftKind::topic, ""), "标题|正文");

  // Left at the title with another title: the body is still kept.
  input({"\r", "\x15新标题", "\x1b"});
  a.promptNewTopic(ctx);
  EXPECT_EQ(draftText(a, DraftKind::topic, ""), "新标题|正文");

  // Posted: cleared, and the site's preselected forum leads again.
  input({"\r", "\r", "\r"});
  a.promptNewTopic(ctx);
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 3 个主题");
  EXPECT_EQ(draftText(a, DraftKind::topic, ""), "none");
  input({"\x1b"});
  a.promptNewTopic(ctx);
  EXPECT_NE(stripANSI(fake.written).find(" 板块 5/7  "), std::string::npos);
}

TEST_F(Drafts, AMessageDraftBelongsToItsRecipient) {
  a.loadTopics(ctx);
  input({"42\r", "在吗", "\x1b"});
  a.promptMessage(ctx);
  EXPECT_EQ(a.status, "已取消，草稿已保留");
  EXPECT_EQ(draftText(a, DraftKind::message, "42"), "|在吗");

  // The recipient as the site reads it, without the spaces around it. (The recipient's
  // editor opens empty, the body's on the draft.)
  input({" 42 \r", "\x1b"});
  a.promptMessage(ctx);
  EXPECT_EQ(inputLines(fake), (std::vector{inputLine(""), inputLine("在吗")}));
  input({"43\r", "\x1b"});
  a.promptMessage(ctx);
  EXPECT_EQ(inputLines(fake), (std::vector{inputLine(""), inputLine("")}));

  // Left at the recipient: nothing changes. Sent: cleared.
  input({"42", "\x1b"});
  a.promptMessage(ctx);
  EXPECT_EQ(draftText(a, DraftKind::message, "42"), "|在吗");
  input({"42\r", "\r"});
  a.promptMessage(ctx);
  EXPECT_EQ(a.status, "私信已发送（演示模式）");
  EXPECT_EQ(draftText(a, DraftKind::message, "42"), "none");
}

TEST_F(Drafts, LeavingTheEditorSaysWhetherADraftWasKept) {
  a.openTopicID(ctx, "101", 2);  // floor 2, by "you": the reply editor offers "@you #2 "
  const auto reply = [](App& x, const Context& cx) { x.promptReply(cx); };
  const auto topic = [](App& x, const Context& cx) { x.promptNewTopic(cx); };
  const auto message = [](App& x, const Context& cx) { x.promptMessage(cx); };
  struct Case {
    const char* name;
    std::string topicID;  // each reply case on a topic of its own, without a draft
    std::function<void(App&, const Context&)> run;
    std::vector<FakeInput> typed;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"reply typed, Esc", "201", reply, {"你好", "\x1b"}, "已取消，草稿已保留"},
      {"reply with only the mention, Esc", "202", reply, {"\x1b"}, "已取消"},
      {"reply emptied, Esc", "203", reply, {"\x15", "\x1b"}, "已取消"},
      {"reply emptied, Enter", "204", reply, {"\x15  \r"}, "已取消"},
      {"reply opened on its draft, Esc", "201", reply, {"\x1b"}, "已取消，草稿已保留"},
      {"new topic, forum picker left", "", topic, {"\x1b"}, "已取消"},
      {"new topic, empty title left", "", topic, {"\r", "\x1b"}, "已取消"},
      {"new topic, title typed, Esc", "", topic, {"\r", "标题", "\x1b"}, "已取消，草稿已保留"},
      {"message, recipient left", "", message, {"45", "\x1b"}, "已取消"},
      {"message, empty body left", "", message, {"44\r", "\x1b"}, "已取消"},
      {"message typed, Esc", "", message, {"43\r", "在吗", "\x1b"}, "已取消，草稿已保留"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (!k.topicID.empty()) a.topic.ID = k.topicID;
    input(k.typed);
    k.run(a, ctx);
    EXPECT_EQ(a.status, k.status);
    EXPECT_TRUE(fake.bursts.empty());
  }
}

// A store file that a second connection holds: in a long write of its own, or with a drafts
// table of another shape. The drafts typed meanwhile wait in the run for the store.
class HeldStoreDrafts : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();
  store::Connection other;

  void SetUp() override {
    store::StoreSettings s;
    s.path = dir / "quorvan.db";
    s.busyTimeout = std::chrono::milliseconds(20);  // the other connection holds on past any wait
    auto st = store::Store::open(s);
    ASSERT_TRUE(st) << st.error().message;
    a.store = std::move(*st);
    auto db = store::Connection::open(s.path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(db);
    other = std::move(*db);
    a.openTopicID(ctx, "101", 2);
    a.afterFrame();
  }

  enum class Hold { write, reshaped };
  void hold(Hold how) {
    ASSERT_TRUE(other.exec(how == Hold::write ? "BEGIN IMMEDIATE"
                                              : "DROP TABLE drafts; CREATE TABLE drafts(kind, note)"));
  }
  void release() { ASSERT_TRUE(other.exec("COMMIT")); }

  void replyWith(const std::string& typed) {
    fake.bursts = {typed, "\x1b"};
    a.promptReply(ctx);
  }
  // The store's copy of a reply draft, or "none".
  std::string stored(const std::string& topicID) {
    const auto d = a.store.draft(DraftKind::reply, topicID);
    return d && *d ? (*d)->body : "none";
  }
  // Opening another topic queues a store write, made after the frame.
  void nextStoreWrite(const std::string& topicID) {
    a.openTopicID(ctx, topicID, 0);
    a.afterFrame();
  }

  // A draft the store refuses, then refuses again with the next write: the user is told, and
  // the end of the run, which tries once more, hands the text over for standard error.
  void refusedTwice(Hold how) {
    hold(how);
    replyWith("你好");
    EXPECT_EQ(a.status, "已取消，草稿已保留");
    nextStoreWrite("102");
    EXPECT_NE(a.status.find("草稿未能保存（写入本地存储失败: "), std::string::npos) << a.status;
    EXPECT_NE(a.status.find("退出时再试"), std::string::npos) << a.status;
    // Another draft while the store still refuses says so at once.
    replyWith("再见");
    EXPECT_TRUE(a.status.starts_with("已取消，草稿未能保存（写入本地存储失败: ")) << a.status;
    EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "|@you #2 你好");
    EXPECT_EQ(draftText(a, DraftKind::reply, "102"), "|@alice #1 再见");
    a.finishStore();
    ASSERT_EQ(a.local.exitNotices.size(), 1u);
    const std::string& told = a.local.exitNotices[0];
    EXPECT_TRUE(told.starts_with("草稿未能保存（写入本地存储失败: ")) << told;
    EXPECT_NE(told.find("--- 回复 · 主题 101 ---\n@you #2 你好"), std::string::npos) << told;
    EXPECT_NE(told.find("--- 回复 · 主题 102 ---\n@alice #1 再见"), std::string::npos) << told;
  }
};

TEST_F(HeldStoreDrafts, ADraftTheStoreRefusesGoesWithTheNextWrite) {
  hold(Hold::write);
  replyWith("你好");
  EXPECT_EQ(a.status, "已取消，草稿已保留");
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "|@you #2 你好");  // held by the run
  EXPECT_EQ(stored("101"), "none");
  release();
  a.afterFrame();  // a frame without a write of its own does not wait on the store for it
  EXPECT_EQ(stored("101"), "none");
  nextStoreWrite("102");
  EXPECT_EQ(stored("101"), "@you #2 你好");
  EXPECT_EQ(a.status.find("草稿"), std::string::npos) << a.status;
  a.finishStore();
  EXPECT_TRUE(a.local.exitNotices.empty());
}

TEST_F(HeldStoreDrafts, AtTheEndOfTheRunTheDraftIsWrittenOnceTheStoreTakesIt) {
  hold(Hold::write);
  replyWith("你好");
  release();
  a.finishStore();
  EXPECT_EQ(stored("101"), "@you #2 你好");
  EXPECT_TRUE(a.local.exitNotices.empty());
}

TEST_F(HeldStoreDrafts, AClearTheStoreRefusesIsToldAtTheEnd) {
  replyWith("你好");
  ASSERT_EQ(stored("101"), "@you #2 你好");
  hold(Hold::write);
  fake.bursts = {"\r"};
  a.promptReply(ctx);  // the demo takes the post: the run's draft is cleared, the store's is not
  EXPECT_EQ(draftText(a, DraftKind::reply, "101"), "none");
  a.finishStore();
  ASSERT_EQ(a.local.exitNotices.size(), 1u);
  EXPECT_TRUE(a.local.exitNotices[0].starts_with("已清除的草稿未能从本地存储删除（写入本地存储失败: "))
      << a.local.exitNotices[0];
  release();
}

TEST_F(HeldStoreDrafts, ADraftRefusedAgainInAWriteIsToldAndHandedOverAtTheEnd) {
  refusedTwice(Hold::write);
  release();
}

TEST_F(HeldStoreDrafts, ADraftRefusedAgainByAnotherTableIsToldAndHandedOverAtTheEnd) {
  refusedTwice(Hold::reshaped);
}

// Against the loopback site, with a store file: each kind of post fails once, then is posted
// again from its draft with nothing typed; the draft lives in the store until then.
class SiteDrafts : public testing::SiteAppTest {
 protected:
  testing::TempDir dir;
  void SetUp() override {
    store::StoreSettings s;
    s.path = dir / "quorvan.db";
    auto st = store::Store::open(s);
    ASSERT_TRUE(st) << st.error().message;
    a.store = std::move(*st);
  }
};

TEST_F(SiteDrafts, EachPostFailedOnceIsPostedFromItsDraftThenCleared) {
  site.reply("GET", "/topic/7", 200, testing::kJSON,
             R"({"topic":{"id":"7"},"posts":[{"author":"alice","content":"一楼"}]})");
  site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8", testing::readFixture("app/new_topic.html"));
  site.reply("GET", "/", 200, testing::kJSON, "[]");
  auto refused = std::make_shared<std::map<std::string, int>>();
  site.on("POST", ".*", [refused](const httplib::Request& req, httplib::Response& res) {
    if ((*refused)[req.path]++ == 0) res.set_content(R"({"ok":0,"message":"稍后再试"})", testing::kJSON);
    else res.set_content(R"({"ok":1,"topic_id":"9"})", testing::kJSON);
  });
  struct Case {
    const char* name;
    std::function<void(App&, const Context&)> run;
    std::vector<FakeInput> typed, again;
    std::string path;
    std::map<std::string, std::string> posted;  // fields of the post, both times
    std::string failure;
    DraftKind kind;
    std::string target, draft;
  };
  const std::vector<Case> cases = {
      {"reply", [](App& x, const Context& cx) { x.promptReply(cx); }, {"嗯\r"}, {"\r"}, "/reply_edit",
       {{"body", "@alice #1 嗯"}}, "回复失败: 稍后再试", DraftKind::reply, "7", "|@alice #1 嗯"},
      {"new topic", [](App& x, const Context& cx) { x.promptNewTopic(cx); }, {"\r", "标题\r", "正文\r"},
       {"\r", "\r", "\r"}, "/topic_edit", {{"title", "标题"}, {"body", "正文"}, {"forum_id", "4"}},
       "发帖失败: 稍后再试", DraftKind::topic, "", "标题|正文"},
      {"message", [](App& x, const Context& cx) { x.promptMessage(cx); }, {"42\r", "在吗\r"}, {"42\r", "\r"},
       "/notify/42", {{"content", "在吗"}}, "私信发送失败: 稍后再试", DraftKind::message, "42", "|在吗"},
  };
  a.openTopicID(ctx, "7", 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const bool retry : {false, true}) {
      a.view = View::topic;
      input(retry ? k.again : k.typed);
      site.clear();
      k.run(a, ctx);
      const auto sent = site.find("POST", k.path);
      ASSERT_TRUE(sent);
      for (const auto& [field, value] : k.posted) EXPECT_EQ(sent->files.at(field), value) << field;
      if (!retry) {
        EXPECT_EQ(a.status, k.failure);
        EXPECT_EQ(draftText(a, k.kind, k.target), k.draft);
        const auto stored = a.store.draft(k.kind, k.target);
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->title + "|" + (*stored)->body, k.draft);
      } else {
        EXPECT_EQ(draftText(a, k.kind, k.target), "none");
        EXPECT_FALSE(a.store.draft(k.kind, k.target).value());
      }
    }
  }
}

// Two runs, one after the other, on one store file: what the first leaves, the second opens on.
TEST(DraftsAcrossRuns, TheNextRunOpensOnTheDraft) {
  testing::TempDir dir;
  const std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  const Context ctx = Context::background();
  auto run = [&](FakeTerminal& fake) {
    App a = testApp(*demo, fake);
    store::StoreSettings s;
    s.path = dir / "quorvan.db";
    auto st = store::Store::open(s);
    EXPECT_TRUE(st) << st.error().message;
    if (st) a.store = std::move(*st);
    a.openTopicID(ctx, "101", 2);
    return a;
  };
  {
    FakeTerminal fake;
    App first = run(fake);
    fake.bursts = {"你好", "\x1b", "\r", "标题\r", "正文", "\x1b", "42\r", "在吗", "\x1b"};
    first.promptReply(ctx);
    first.promptNewTopic(ctx);
    first.promptMessage(ctx);
    EXPECT_TRUE(fake.bursts.empty());
  }
  {
    FakeTerminal fake;
    App second = run(fake);
    EXPECT_EQ(draftText(second, DraftKind::topic, ""), "标题|正文");
    EXPECT_EQ(draftText(second, DraftKind::message, "42"), "|在吗");
    fake.bursts = {"\x1b"};
    fake.writes.clear();
    second.promptReply(ctx);
    EXPECT_EQ(inputLines(fake), std::vector{inputLine("@you #2 你好")});
    fake.bursts = {"\r"};
    second.promptReply(ctx);
    EXPECT_EQ(second.status, "已刷新 · 共 2 楼");
  }
  FakeTerminal fake;
  App third = run(fake);
  EXPECT_EQ(draftText(third, DraftKind::reply, "101"), "none");
  EXPECT_EQ(draftText(third, DraftKind::topic, ""), "标题|正文");
}

}  // namespace
}  // namespace quorvan::app
