// Find in the open view: the hits as a table (first hit, wrap, no hit, CJK, mixed case, an
// author, a hit deep in a long wrapped floor), the marks on screen, and n / N / Esc through the
// key map, after which n is the activity key again.
#include "app/find.h"

#include <gtest/gtest.h>

#include "app/fake_terminal.h"
#include "client/client.h"
#include "frame_rows.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::postRec;
using testing::reverseCells;
using testing::testApp;

std::vector<core::Post> samplePosts() {
  return {
      postRec("alice", "1", 1, "欢迎使用 Quorvan 终端客户端"),
      postRec("Bob", "2", 2, "vim 的配置文件在 ~/.vimrc"),
      postRec("carol", "3", 3, "我用 Emacs，也用 VIM"),
      postRec("丁", "4", 4, "输入法：fcitx5 和 rime"),
      postRec("eve", "5", 5, "输入 法"),
  };
}

TEST(FindHits, Table) {
  const auto posts = samplePosts();
  struct Case {
    std::string_view needle;
    std::vector<std::int64_t> hits;
  } cases[] = {
      {"vim", {1, 2}},         // mixed case: "vim", "VIM", and .vimrc once per floor
      {"VIM", {1, 2}},
      {"quorvan", {0}},
      {"输入法", {3}},         // CJK as it is: "输入 法" does not hold it
      {"输入", {3, 4}},
      {"bob", {1}},            // an author
      {"丁", {3}},
      {"rust", {}},            // no hit
      {"~/.", {1}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(findInPosts(posts, c.needle), c.hits) << c.needle;

  std::vector<core::Message> messages(2);
  messages[0].From = "Alice";
  messages[0].Content = "今晚见";
  messages[1].Content = "ALICE 说的";
  EXPECT_EQ(findInMessages(messages, "alice"), (std::vector<std::int64_t>{0, 1}));
  std::vector<core::ActivityItem> items(2);
  items[0].Title = "回帖：终端";
  items[1].Text = "终端很好";
  EXPECT_EQ(findInActivity(items, "终端"), (std::vector<std::int64_t>{0, 1}));
  // The lines' style sequences are not text: "31m" is not found, "红色" is.
  EXPECT_EQ(findInLines({"\x1b[31m红色\x1b[0m", "plain"}, "31m"), (std::vector<std::int64_t>{}));
  EXPECT_EQ(findInLines({"\x1b[31m红色\x1b[0m", "plain"}, "红色"), (std::vector<std::int64_t>{0}));
}

TEST(FindHits, StepsAndWraps) {
  const std::vector<std::int64_t> hits = {2, 5, 9};
  struct Case {
    std::int64_t from;
    std::size_t hit;
    bool wrapped;
  } cases[] = {{0, 0, false}, {2, 0, false}, {3, 1, false}, {9, 2, false}, {10, 0, true}};
  for (const Case& c : cases) {
    const FindStep s = firstHitFrom(hits, c.from);
    EXPECT_EQ(s.hit, c.hit) << c.from;
    EXPECT_EQ(s.wrapped, c.wrapped) << c.from;
  }
  EXPECT_EQ(stepHit(3, 0, true).hit, 1u);
  EXPECT_FALSE(stepHit(3, 0, true).wrapped);
  EXPECT_EQ(stepHit(3, 2, true).hit, 0u);
  EXPECT_TRUE(stepHit(3, 2, true).wrapped);
  EXPECT_EQ(stepHit(3, 0, false).hit, 2u);
  EXPECT_TRUE(stepHit(3, 0, false).wrapped);
  EXPECT_EQ(stepHit(3, 2, false).hit, 1u);
  EXPECT_EQ(stepHit(1, 0, true).hit, 0u);
  EXPECT_TRUE(stepHit(1, 0, true).wrapped);

  EXPECT_EQ(findStatus(2, 17, std::nullopt), "第 3/17 处 · n/N 上下一处 · Esc 结束");
  EXPECT_EQ(findStatus(0, 17, true), "已到末尾，从头继续 · 第 1/17 处 · n/N 上下一处 · Esc 结束");
  EXPECT_EQ(findStatus(16, 17, false), "已到开头，从末尾继续 · 第 17/17 处 · n/N 上下一处 · Esc 结束");
}

TEST(FindMarks, EveryOccurrenceBetweenTheMarksSequencesKept) {
  const struct Case {
    std::string line;
    std::string needle;
    std::string want;
  } cases[] = {
      {"  │ vim and VIM", "vim", "  │ [vim] and [VIM]"},
      {"\x1b[33mbob\x1b[0m: 输入法", "输入法", "\x1b[33mbob\x1b[0m: [输入法]"},
      // A match across a style change keeps the change inside the marks.
      {"ab\x1b[1mcd\x1b[0m", "bc", "a[b\x1b[1mc]d\x1b[0m"},
      // A link's target is not text; its text is.
      {"\x1b]8;;https://x.org/vim\x1b\\vim\x1b]8;;\x1b\\", "vim", "\x1b]8;;https://x.org/vim\x1b\\[vim]\x1b]8;;\x1b\\"},
      {"nothing here", "vim", "nothing here"},
      {"aaa", "aa", "[aa]a"},
  };
  for (const Case& c : cases) EXPECT_EQ(markMatches(c.line, c.needle, "[", "]"), c.want) << c.line;
}

class FindInView : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  Context ctx = Context::background();

  void showTopic(std::vector<core::Post> posts) {
    a.view = View::topic;
    a.topic.ID = "1";
    a.topic.Title = "查找";
    a.setPosts(std::move(posts));
    a.sel = 0;
    a.scroll = 0;
    a.render();
  }
  // Types the text into the find prompt that `/` opens.
  void find(std::string text) {
    fake.bursts = {text + "\r"};
    a.handleInput(ctx, "/");
    a.render();
  }
  void press(std::string_view keys) {
    a.handleInput(ctx, keys);
    a.render();
  }
};

TEST_F(FindInView, FromTheCurrentFloorOnRoundAndOut) {
  showTopic(samplePosts());
  a.sel = 2;
  find("vim");
  EXPECT_EQ(a.sel, 2);  // at or after the current floor
  EXPECT_EQ(a.status, "第 2/2 处 · n/N 上下一处 · Esc 结束");
  press("n");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "已到末尾，从头继续 · 第 1/2 处 · n/N 上下一处 · Esc 结束");
  press("N");
  EXPECT_EQ(a.sel, 2);
  EXPECT_EQ(a.status, "已到开头，从末尾继续 · 第 2/2 处 · n/N 上下一处 · Esc 结束");
  EXPECT_EQ(a.view, View::topic);  // n and N did not open the activity
  press("\x1b");
  EXPECT_FALSE(a.find.active());
  EXPECT_EQ(a.status, "已结束查找");
  press("n");  // the activity key again
  EXPECT_EQ(a.view, View::activity);
}

TEST_F(FindInView, AfterTheLastHitItStartsAgainAtTheFirst) {
  showTopic(samplePosts());
  a.sel = 4;
  find("VIM");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "已到末尾，从头继续 · 第 1/2 处 · n/N 上下一处 · Esc 结束");
}

TEST_F(FindInView, NoHitSaysSoAndLeavesNoFind) {
  showTopic(samplePosts());
  a.sel = 1;
  find("rust");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "未找到「rust」");
  EXPECT_FALSE(a.find.active());
  fake.bursts = {"\x1b"};
  a.handleInput(ctx, "/");
  EXPECT_EQ(a.status, "已取消");
}

TEST_F(FindInView, AHitDeepInALongFloorIsOnScreenAndMarked) {
  std::vector<core::Post> posts = samplePosts();
  std::string text;
  for (int i = 0; i < 80; ++i) text += "第 " + std::to_string(i) + " 行没有要找的词\n";
  text += "这里有针对输入法的说明\n尾行";
  posts.insert(posts.begin() + 1, postRec("long", "9", 2, text));
  showTopic(std::move(posts));
  find("输入法");
  EXPECT_EQ(a.sel, 1);
  EXPECT_EQ(a.status, "第 1/2 处 · n/N 上下一处 · Esc 结束");
  // The line that holds it is on screen, and its text in reverse video there alone.
  bool marked = false;
  for (const std::string& line : a.shownLines) {
    const std::string plain = term::stripANSI(line);
    const auto at = plain.find("输入法");
    if (at == std::string::npos) continue;
    const std::vector<bool> cells = reverseCells(line);
    const int before = term::cellWidth(plain.substr(0, at));
    ASSERT_GE(cells.size(), static_cast<std::size_t>(before + 6));
    for (int k = 0; k < static_cast<int>(cells.size()); ++k) EXPECT_EQ(cells[k], k >= before && k < before + 6) << k;
    marked = true;
  }
  EXPECT_TRUE(marked);
  // Leaving the view ends the find: back in the topic, nothing is marked and n is the activity key.
  press("?");
  EXPECT_FALSE(a.find.active());
  press("?");
  for (const std::string& line : a.shownLines) EXPECT_EQ(line.find("\x1b[7m输入法"), std::string::npos);
}

TEST_F(FindInView, UnderlineWithoutColour) {
  a.palette = kNoColorPalette;
  showTopic(samplePosts());
  find("rime");
  bool marked = false;
  for (const std::string& line : a.shownLines) marked = marked || line.find("\x1b[4mrime\x1b[24m") != std::string::npos;
  EXPECT_TRUE(marked);
}

TEST_F(FindInView, HelpMessagesAndActivity) {
  a.openHelp();
  a.render();
  find("Ctrl+P");
  ASSERT_TRUE(a.find.active());
  EXPECT_EQ(a.status, "第 1/1 处 · n/N 上下一处 · Esc 结束");
  EXPECT_GT(a.scroll, 0);
  press("\x1b");  // ends the find, not the help page
  EXPECT_EQ(a.view, View::help);
  press("\x1b");
  EXPECT_NE(a.view, View::help);

  a.view = View::messages;
  a.messages.assign(30, core::Message{});
  a.messages[25].From = "Alice";
  a.sel = 0;
  a.render();
  find("alice");
  EXPECT_EQ(a.sel, 25);
  EXPECT_GT(a.scroll, 0);
}

}  // namespace
}  // namespace quorvan::app
