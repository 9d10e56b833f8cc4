/*
 * Checks the readers for the page of one topic: parseTopicHTML gives the topic's heading fields
 * and its posts, and parsePostItem gives one post from one li. The fixture fixes the exact plain
 * text that a post's markup turns into, a small page shows what is left when no item counts as a
 * post, and a table of single items covers IDs, authors and content.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/config.h"
#include "parse/dom.h"
#include "parse/readers.h"
#include "support/files.h"
#include "support/origin.h"

namespace quorvan::parse {
namespace {

using testing::kOrigin;

TEST(TopicPage, Fixture) {
  const core::TopicPage page = parseTopicHTML(testing::readFixture("topic_page.html"));
  EXPECT_EQ(page.topic.Title, "终端客户端的 富文本 测试");
  EXPECT_EQ(page.topic.Category, "开发&交流");
  EXPECT_EQ(page.topic.Author, "小明");
  // The page reader leaves the topic's ID and URL empty, like TopicID of the first post below, so
  // code that needs them has to set them itself.
  EXPECT_EQ(page.topic.ID, "");
  EXPECT_EQ(page.topic.URL, "");
  ASSERT_EQ(page.posts.size(), 3u);  // the blank post and the plain "post-item" are not floors

  const core::Post& first = page.posts[0];
  EXPECT_EQ(first.ID, "501");
  EXPECT_EQ(first.Floor, 1);
  EXPECT_EQ(first.Author, "小明");
  EXPECT_EQ(first.AuthorID, "1374");
  EXPECT_EQ(first.CreatedAt, core::Time::fromUnix(1700000000));
  EXPECT_EQ(first.TopicID, "");
  // Blocks are separated by one blank line, each quote level adds "> ", and the text ends in a
  // single newline. In the last line the /user/ and /topic/ paths carry the origin, while
  // abc/topic/8, where the path follows a letter, and /forum/3 stay relative.
  EXPECT_EQ(first.Content,
            "## 概述\n"
            "\n"
            "第一段，含`make test`和另一个主题 (" + kOrigin + "/topic/9)。\n"
            "\n"
            "• 一\n"
            "• 二 https://example.com/x\n"
            "\n"
            "> 外层引用\n"
            "> > 内层引用\n"
            "\n"
            "行一\n"
            "\n"
            "行二\n"
            "\n"
            "[图片 示意图: /img/a.png][图片: https://cdn.example.com/b.png]\n"
            "\n"
            "────\n"
            "\n"
            "见 " + kOrigin + "/user/5 与（" + kOrigin + "/topic/7）以及 abc/topic/8 和 /forum/3\n");

  const core::Post& badgeOnly = page.posts[1];
  EXPECT_EQ(badgeOnly.ID, "502");
  EXPECT_EQ(badgeOnly.Author, "匿名");
  EXPECT_EQ(badgeOnly.AuthorID, "2048");
  EXPECT_TRUE(badgeOnly.CreatedAt.isZero());
  EXPECT_EQ(badgeOnly.Content, "只有徽章的回复\n");

  const core::Post& anon = page.posts[2];
  EXPECT_EQ(anon.ID, "p505");
  EXPECT_EQ(anon.Floor, 0);
  EXPECT_EQ(anon.Author, "匿名");
  EXPECT_EQ(anon.AuthorID, "");
  EXPECT_EQ(anon.CreatedAt, core::Time::fromUnix(1700000300));
}

// Neither /forum nor /forums/2 is taken as the category link, so a bare prefix match would fail
// here. The li has the class post-item alone, which does not make it a post.
TEST(TopicPage, NoPostsGivesEmptyAuthor) {
  const core::TopicPage page = parseTopicHTML(
      "<h1 class=post-content-title>T</h1><nav class=breadcrumb><a href=/forum>x</a><a href=/forums/2>y</a></nav>"
      "<li class=post-item><div class=post-content>not a floor</div></li>");
  EXPECT_EQ(page.topic.Title, "T");
  EXPECT_EQ(page.topic.Category, "");
  EXPECT_TRUE(page.posts.empty());
  EXPECT_EQ(page.topic.Author, "");
}

// parsePostItem accepts a bare li. A leading "post-" is cut from the element's id, but p88 stays
// whole. The user link goes before the badge: /user/9 with badge 5 gives 9. A missing name becomes
// 匿名 even when there is no link.
TEST(TopicPage, PostItemFields) {
  struct Case {
    const char* li;
    const char* id;
    const char* author;
    const char* authorID;
    const char* content;
  } cases[] = {
      {"<li id=post-88><div class=post-content>x</div></li>", "88", "匿名", "", "x\n"},
      {"<li id=post-><div class=post-content>x</div></li>", "", "匿名", "", "x\n"},
      {"<li id=p88></li>", "p88", "匿名", "", ""},
      {"<li><a class=post-author href=/user/9></a></li>", "", "匿名", "9", ""},
      {"<li><span class=user-uid-badge>UID 1374</span></li>", "", "匿名", "1374", ""},
      {"<li><a class=post-author href=/user/9>a <b>b</b></a><i class=user-uid-badge>5</i></li>", "", "a b", "9", ""},
      {"<li><section class=post-content>not a div</section></li>", "", "匿名", "", ""},
  };
  for (const auto& c : cases) {
    const Document doc = Document::parse(c.li);
    const Node* li = firstChild(doc.root(), [](const Node& n) { return n.isElement("li"); });
    ASSERT_NE(li, nullptr) << c.li;
    const core::Post p = parsePostItem(*li);
    EXPECT_EQ(p.ID, c.id) << c.li;
    EXPECT_EQ(p.Author, c.author) << c.li;
    EXPECT_EQ(p.AuthorID, c.authorID) << c.li;
    EXPECT_EQ(p.Content, c.content) << c.li;
  }
}

}  // namespace
}  // namespace quorvan::parse
