/*
 * Checks how list pages of a user's activity become ActivityItem values, from whole pages down to
 * single entries and the clipping of titles. The page reader goes through the list entries and
 * drops repeats, and the item reader fills one entry from its links, time spans and notification
 * text. The kind passed in serves entries that bring no label of their own. Expected links are
 * built on the shared origin, because relative topic links come out absolute.
 */
#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

using core::ActivityItem;
using core::Time;
using testing::firstLi;
using testing::origin;
using testing::readFixture;

// 86 characters in all, with 79 before "超过", so a title limit of 80 leaves room for exactly those
// and the ellipsis.
const std::string longReply =
    "这是一段很长很长的回复内容，没有标题，所以标题要从正文里截取出来。"
    "这是一段很长很长的回复内容，没有标题，所以标题要从正文里截取出来。再补上几句话凑够长度，让它超过八十个字。";

TEST(ActivityPage, ReadsFixture) {
  std::vector<ActivityItem> got = parseActivityHTML(readFixture("activity.html"), "回帖");
  ASSERT_EQ(got.size(), 5u);

  // Compared as a whole, so a field not set here is also checked to have kept its default.
  ActivityItem reply;
  reply.ID = "88";
  reply.Kind = "回帖";
  reply.Title = "Go 的泛型怎么用";
  reply.Text = "我觉得可以看看 " + origin + "/topic/12 里的例子。\n";
  reply.URL = origin + "/topic/88?floor=3";
  reply.TopicID = "88";
  reply.Floor = 3;
  reply.CreatedAt = Time::fromUnix(1700000000);
  EXPECT_EQ(got[0], reply);

  // No title link: the first topic link, the content title and the time span fill in.
  ActivityItem untitled;
  untitled.Kind = "回帖";
  untitled.Title = "没有标题链接的回帖";
  untitled.Text = "内容\n第二行\n";
  // An absolute link is kept as it is, fragment included, and the floor is still read as 12
  // despite the "#p" after it.
  untitled.URL = "https://bbs.example.org/topic/90?floor=12#p";
  untitled.TopicID = "90";
  untitled.Floor = 12;
  untitled.CreatedAt = Time::fromUnix(1700007200);
  EXPECT_EQ(got[1], untitled);

  // The title is clipped from the text: 79 characters and an ellipsis.
  EXPECT_EQ(got[2].Title, longReply.substr(0, longReply.find("超过")) + "…");
  // Only the title is shortened; the text keeps the full reply.
  EXPECT_EQ(got[2].Text, longReply + "\n");
  EXPECT_EQ(got[2].TopicID, "91");
  EXPECT_EQ(got[2].URL, origin + "/topic/91");

  // Same URL under another title is another entry; the exact repeat was dropped.
  EXPECT_EQ(got[3].Title, "Go 的泛型怎么用（编辑后）");
  EXPECT_EQ(got[3].Text, "");

  ActivityItem mention;
  // The kind comes from the page here, not from the "回帖" passed to the reader.
  mention.Kind = "提及";
  mention.Title = "@你 在 讨论 (" + origin + "/topic/95) 中";
  mention.Text = mention.Title;
  mention.URL = origin + "/topic/95";
  mention.TopicID = "95";
  EXPECT_EQ(got[4], mention);
}

TEST(ActivityPage, KeyIsKindUrlAndTitle) {
  const char* page =
      "<ul><li class='post-item'><a class='post-title' href='/topic/1'>t</a></li>"
      "<li class='post-item'><a class='post-title' href='/topic/1'>t</a></li>"
      "<li class='post-item notification-item'><span class='notification-kind'>回帖</span>"
      "<p class='notification-content'>t</p></li>"
      "<li class='post-item notification-item'><span class='notification-kind'>回帖</span>"
      "<p class='notification-content'>t</p></li>"
      "<li class='notification-item'><p class='notification-content'>no post-item</p></li></ul>";
  std::vector<ActivityItem> got = parseActivityHTML(page, "回帖");
  // Both survivors have the same kind and title and differ only in URL, so the URL must be part of
  // the key. The last entry has a title of its own and would make a third if entries without the
  // post-item class were read.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].URL, origin + "/topic/1");
  EXPECT_EQ(got[1].URL, "");
  EXPECT_EQ(got[1].Title, "t");
}

TEST(ActivityItemReader, NonTopicTitleLinkKeepsUrlWithoutTopic) {
  Document doc = Document::parse("<li><a class='post-title' href='/forum/3?floor=2'>板块</a></li>");
  ActivityItem a = parseActivityItem(firstLi(doc), "收藏");
  // Unlike a topic link, this one is not prefixed with the origin, yet its floor is still picked
  // up.
  EXPECT_EQ(a.URL, "/forum/3?floor=2");
  EXPECT_EQ(a.TopicID, "");
  EXPECT_EQ(a.Floor, 2);
  EXPECT_EQ(a.Kind, "收藏");
  EXPECT_EQ(a.Title, "板块");
}

TEST(ActivityItemReader, TimeSpanOverridesListTime) {
  Document doc = Document::parse(
      "<li><span data-performance-time='300'></span><div class='post-meta'>"
      "<span data-performance-time='100'></span></div></li>");
  // The span outside post-meta wins with 300; the 100 inside is the fallback, which an unreadable
  // value such as "later" must not wipe out.
  EXPECT_EQ(parseActivityItem(firstLi(doc), "主题").CreatedAt, Time::fromUnix(300));
  Document bad = Document::parse(
      "<li><span data-performance-time='later'></span><div class='post-meta'>"
      "<span data-performance-time='100'></span></div></li>");
  EXPECT_EQ(parseActivityItem(firstLi(bad), "主题").CreatedAt, Time::fromUnix(100));
}

TEST(ActivityItemReader, NotificationItemIgnoresKindLabel) {
  Document doc = Document::parse(
      "<li class='notification-item'><p class='notification-content'>hi</p>"
      "<a href='/topic/7?floor=5'>x</a></li>");
  ActivityItem a = parseActivityItem(firstLi(doc), "通知");
  EXPECT_EQ(a.Kind, "通知");
  // The title is the notification text, not the "x" of the link that supplies the topic and floor.
  EXPECT_EQ(a.Title, "hi");
  EXPECT_EQ(a.TopicID, "7");
  EXPECT_EQ(a.Floor, 5);
  EXPECT_EQ(a.URL, origin + "/topic/7?floor=5");
}

TEST(ClipWords, Table) {
  struct Case {
    std::string in;
    // Counted in characters, not bytes, with the ellipsis included: five characters at limit 3
    // keep two and add "…". At 1 only the ellipsis fits, and at 0 nothing does. Whitespace is
    // trimmed and collapsed, and text exactly at the limit stays whole.
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"  a \n b  ", 80, "a b"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcde…"},
      {"一二三四五", 3, "一二…"},
      {"一二三", 3, "一二三"},
      {"ab", 1, "…"},
      {"ab", 0, ""},
      {"", 5, ""},
      {"\xff\xfe\xfd", 2, "\xff…"},  // a malformed byte counts as one character
  };
  for (const Case& c : cases) EXPECT_EQ(clipWords(c.in, c.limit), c.want) << c.in << " / " << c.limit;
}

}  // namespace
}  // namespace quorvan::parse
