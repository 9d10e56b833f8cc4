#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/state.h"
#include "client/config.h"
#include "frame_rows.h"
#include "term/layout.h"
#include "support/origin.h"

namespace quorvan::app {

using term::cellWidth;
using term::padRunes;
using term::stripANSI;

namespace {

using testing::frameRows;
using testing::postRec;
using testing::sizedApp;

using testing::kOrigin;

std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

App topicApp(std::int64_t width, std::vector<core::Post> posts) {
  App a = sizedApp(width, 24);
  a.view = View::topic;
  a.topic.ID = "42";
  a.topic.Title = "标题";
  a.topic.Author = "alice";
  a.topic.Category = "开发";
  a.topic.Replies = 2;
  a.topic.Views = 30;
  a.posts = std::move(posts);
  a.sel = -1;
  return a;
}

TEST(PostLinesTest, TopicWithoutPosts) {
  App a = topicApp(80, {});
  a.topic.Category = "";
  const auto lines = a.postLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\x1b[1m\x1b[36m  标题\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[90m  #42 · 板块 未知 · 作者 alice · 回复 2 · 浏览 30\x1b[0m");
  EXPECT_EQ(lines[2], "\x1b[90m  " + rep("─", 60) + "\x1b[0m");
  EXPECT_EQ(lines[3], "\x1b[90m  (没有帖子内容)\x1b[0m");
  EXPECT_TRUE(a.floorStarts.empty());
}

TEST(PostLinesTest, RuleFollowsTheWidth) {
  EXPECT_EQ(topicApp(40, {}).postLines()[2], "\x1b[90m  " + rep("─", 34) + "\x1b[0m");
  EXPECT_EQ(topicApp(200, {}).postLines()[2], "\x1b[90m  " + rep("─", 60) + "\x1b[0m");
}

TEST(PostLinesTest, HeadersLabelsAndFloorStarts) {
  App a = topicApp(80, {postRec("alice", "1001", 7, "一"), postRec("bob", "", 0, "二"), postRec("carol", "3", 15, "三")});
  const auto lines = a.postLines();
  EXPECT_EQ(a.floorStarts, (std::vector<std::int64_t>{3, 6, 9}));
  ASSERT_EQ(lines.size(), 12u);
  // c = 76; " 楼主 " and the bold space take 7 cells, "alice · UID 1001 · " 19: the fill is 48
  // and the header, with the space before the author, 75 cells.
  EXPECT_EQ(lines[3], "\x1b[36m 楼主 \x1b[0m\x1b[1m \x1b[0m\x1b[90m" + rep("─", 48) +
                          "\x1b[0m \x1b[33malice · UID 1001 · \x1b[0m");
  EXPECT_EQ(lines[4], "  │ 一");
  EXPECT_EQ(lines[5], "");
  EXPECT_TRUE(stripANSI(lines[6]).starts_with(" 2楼  ─")) << lines[6];
  EXPECT_TRUE(stripANSI(lines[6]).ends_with("─ bob · "));
  EXPECT_TRUE(stripANSI(lines[9]).starts_with(" 15楼  ─"));
  EXPECT_TRUE(stripANSI(lines[9]).ends_with("─ carol · UID 3 · "));
  for (std::size_t i : {3u, 6u, 9u}) EXPECT_EQ(cellWidth(lines[i]), 75) << i;
}

TEST(PostLinesTest, SelectedHeaderIsPlainReverseVideo) {
  App a = topicApp(80, {postRec("alice", "", 1, "一"), postRec("bob", "", 2, "二")});
  const std::string plain = a.postLines()[6];
  a.sel = 1;
  const auto lines = a.postLines();
  EXPECT_EQ(lines[6], "\x1b[7m" + padRunes(stripANSI(plain), 75) + "\x1b[0m");
  EXPECT_EQ(lines[3].substr(0, 5), "\x1b[36m");
}

TEST(PostLinesTest, AuthorTooLongStillGetsOneRule) {
  App a = topicApp(40, {postRec(std::string(60, 'n'), "", 1, "x")});
  EXPECT_EQ(stripANSI(a.postLines()[3]), " 楼主  ─ " + std::string(60, 'n') + " · ");
}

TEST(PostLinesTest, ParagraphsWrappingAndBlankLines) {
  App a = topicApp(40, {postRec("a", "", 1, "第一段  \r\n\r\n" + std::string(40, 'w') + "\t")});
  const auto lines = a.postLines();
  // c = 36, text width 32: the 40 letters wrap into 32 and 8.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "  │ 第一段");
  EXPECT_EQ(lines[5], "  │ ");
  EXPECT_EQ(lines[6], "  │ " + std::string(32, 'w'));
  EXPECT_EQ(lines[7], "  │ " + std::string(8, 'w'));
  EXPECT_EQ(lines[8], "");
}

TEST(PostLinesTest, SitePathsBecomeAbsoluteLinks) {
  App a = topicApp(80, {postRec("a", "", 1, "看 /topic/7 和 https://x.test/a)")});
  EXPECT_EQ(a.postLines()[4], "  │ 看 \x1b]8;;" + kOrigin + "/topic/7\x1b\\" + kOrigin + "/topic/7\x1b]8;;\x1b\\ 和 " +
                                  "\x1b]8;;https://x.test/a\x1b\\https://x.test/a\x1b]8;;\x1b\\)");
}

// A URL wrapped over rows is a link on every row, each to the whole address.
TEST(PostLinesTest, AWrappedURLIsALinkOnEveryRow) {
  const std::string url = "https://example.org/a/very/long/path/that/wraps?query=1";
  const std::string open = "\x1b]8;;" + url + "\x1b\\";
  const std::string close = "\x1b]8;;\x1b\\";
  for (std::int64_t width : {30, 44}) {
    SCOPED_TRACE(width);
    App a = topicApp(width, {postRec("a", "", 1, url + "。完")});
    const auto lines = a.postLines();
    std::string shown;
    std::size_t rows = 0;
    for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
      const std::string text = lines[i].substr(std::string("  │ ").size());
      if (text.find(open) == std::string::npos) {
        EXPECT_EQ(text, "。完");  // the text after the URL is no part of it
        shown += text;
        continue;
      }
      ++rows;
      // Each row opens the link to the whole address and closes it on the row.
      EXPECT_EQ(text.rfind(open, 0), 0u) << text;
      EXPECT_NE(text.find(close), std::string::npos) << text;
      EXPECT_LE(cellWidth(text), width - 4) << text;
      shown += stripANSI(text);
    }
    EXPECT_GE(rows, 2u);
    EXPECT_EQ(shown, url + "。完");
  }
}

TEST(PostParagraphsTest, Pieces) {
  EXPECT_EQ(postParagraphs("a\r\nb \t\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(postParagraphs(""), (std::vector<std::string>{""}));
  EXPECT_EQ(postParagraphs("x\n"), (std::vector<std::string>{"x", ""}));
  EXPECT_EQ(postParagraphs("a\tb\x1b[2J"), (std::vector<std::string>{"a b\uFFFD[2J"}));
}

// The frame and floor starts that a fresh state draws: a's own, laid out once with an empty
// cache, after which a's warm cache is put back (the state holds the store and is not copied).
std::pair<std::string, std::vector<std::int64_t>> freshFrame(App& a) {
  PostLinesCache warm = std::exchange(a.postCache, {});
  std::string frame = testing::frameOf(a);
  std::vector<std::int64_t> starts = a.floorStarts;
  a.postCache = std::move(warm);
  return {std::move(frame), std::move(starts)};
}

// The topic view reuses wrapped posts between frames; whatever changes, a frame must be the
// one a fresh state would draw.
TEST(PostLinesTest, CachedFramesEqualFreshFrames) {
  App a = topicApp(80, {});
  for (int i = 0; i < 30; ++i) a.posts.push_back(postRec("u" + std::to_string(i), "", 0, "内容 /topic/" + std::to_string(i) + "\n第二行"));
  auto check = [&](const char* step) {
    const std::string want = freshFrame(a).first;
    EXPECT_EQ(testing::frameOf(a), want) << step;
    EXPECT_EQ(testing::frameOf(a), want) << step;  // a second frame from the warm cache
  };
  check("first");
  a.sel = 3;
  check("selection");
  a.posts[5].Content = "改过的内容";
  check("content");
  a.posts[6].Author = "新名字";
  check("author");
  a.posts[7].CreatedAt.sec = 86400;
  a.posts[7].CreatedAt.set = true;
  check("time");
  a.width = 50;
  check("width");
  a.posts.resize(10);
  check("fewer posts");
  a.posts.push_back(postRec("new", "", 0, "新楼"));
  check("more posts");
  a.scrollBottom();
  check("scrolled");
}

// Long topics: frames finish only the rows on screen, yet every frame is the one a fresh state
// draws, also after the posts' texts change in place (same length, same string).
TEST(PostLinesTest, CachedFramesOfALongTopicEqualFreshFrames) {
  App a = topicApp(60, {});
  for (int i = 0; i < 200; ++i)
    a.posts.push_back(postRec("u" + std::to_string(i), "", 0, rep("长楼内容 /topic/" + std::to_string(i) + " ", i % 7 + 1)));
  auto check = [&](const std::string& step) {
    const auto [want, wantStarts] = freshFrame(a);
    EXPECT_EQ(testing::frameOf(a), want) << step;
    EXPECT_EQ(a.floorStarts, wantStarts) << step;
  };
  check("top");
  a.scroll = 400;
  check("middle");
  // On screen: compared in full on every frame, no notice needed.
  const std::size_t shown = a.postAtLine(a.scroll + 2);
  std::string& text = a.posts[shown].Content;
  text.replace(0, 3, "改");  // "长" and "改" are both three bytes: same length, same string
  check("visible text edited in place");
  // Off the screen: the edit is seen once postsRevision moves. Lines of "a" make the post
  // much longer on screen although its text keeps its length and its place.
  std::string& far = a.posts[150].Content;
  for (std::size_t k = 0; k < far.size(); ++k) far[k] = k % 2 ? '\n' : 'a';
  ++a.postsRevision;
  check("text off the screen edited in place");
  a.posts[151].Content += "\n第二段";
  check("text off the screen grown");
  std::vector<core::Post> other(a.posts.rbegin(), a.posts.rend());
  a.setPosts(std::move(other));
  check("posts replaced");
  // Replaced by posts that keep their strings (moved), one of them changed off the screen: the
  // setter's move of the revision is what makes the next frame see it.
  std::vector<core::Post> moved = std::move(a.posts);
  for (char& c : moved[160].Content) c = c == '\n' ? 'b' : '\n';
  a.setPosts(std::move(moved));
  check("posts replaced, a text changed in place");
  for (int step = 0; step < 30; ++step) {
    a.scrollBy(37);
    a.sel = step * 7 % 200;
    check("paging " + std::to_string(step));
  }
  a.width = 100;
  check("wider");
}

// Floors wrapped ahead of a load's end and handed over are what the layout would have made: the
// same lines, the same places, and the layout wraps none of them again.
TEST(PostLinesTest, FloorsWrappedAheadLayOutAsTheLayoutWould) {
  std::vector<core::Post> posts;
  for (int i = 1; i <= 30; ++i)
    posts.push_back(postRec("user" + std::to_string(i), "", i,
                            rep("第" + std::to_string(i) + "楼的内容 https://example.org/p/" + std::to_string(i) + " ", i % 7 + 1) +
                                "\n第二段"));
  App plain = topicApp(60, {});
  plain.setPosts(posts);
  plain.scroll = 40;
  plain.layout();

  App ahead = topicApp(60, {});
  const Context ctx = Context::background();
  auto wrapped = ahead.wrapAhead(posts, ctx);
  ASSERT_TRUE(wrapped);
  ahead.setPosts(posts);
  ahead.adoptWrapped(std::move(*wrapped));
  std::vector<const std::string*> kept;
  for (const auto& e : ahead.postCache.entries) kept.push_back(e.wrappedText.data());
  ahead.scroll = 40;
  ahead.layout();
  EXPECT_EQ(ahead.lineCount, plain.lineCount);
  EXPECT_EQ(ahead.floorStarts, plain.floorStarts);
  EXPECT_EQ(ahead.shownLines, plain.shownLines);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(ahead.postCache.entries[i].wrappedText.data(), kept[i]) << i;

  // Wrapped again for a reload of the same floors but one: the others are taken over.
  posts[3].Content = "改过的第四楼";
  auto again = ahead.wrapAhead(posts, ctx);
  ASSERT_TRUE(again);
  ahead.setPosts(posts);
  ahead.adoptWrapped(std::move(*again));
  plain.setPosts(posts);
  plain.layout();
  ahead.layout();
  EXPECT_EQ(ahead.floorStarts, plain.floorStarts);
  EXPECT_EQ(ahead.shownLines, plain.shownLines);

  // Made for another width, it is not taken: the layout wraps afresh.
  auto stale = ahead.wrapAhead(posts, ctx);
  ASSERT_TRUE(stale);
  ahead.width = 100;
  plain.width = 100;
  ahead.adoptWrapped(std::move(*stale));
  ahead.layout();
  plain.layout();
  EXPECT_EQ(ahead.floorStarts, plain.floorStarts);
  EXPECT_EQ(ahead.shownLines, plain.shownLines);
}

}  // namespace
}  // namespace quorvan::app
