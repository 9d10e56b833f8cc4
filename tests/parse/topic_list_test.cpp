/*
 * Checks two HTML readers: parseTopicsHTML turns a whole list page into topics, and parseTopicItem
 * turns one li element into one Topic. The page tests use a fixture and short inline pages, and
 * look at which items survive and in what order. The item tests are a table of ItemCase rows: the
 * HTML is parsed to a Document, firstLi picks the element, and the result is compared with a whole
 * Topic, so a field that a row leaves out is expected at its default.
 */
#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

using core::Time;
using core::Topic;
using testing::firstLi;
using testing::origin;
using testing::readFixture;
using namespace std::string_literals;

TEST(TopicListPage, ReadsFixture) {
  std::vector<Topic> got = parseTopicsHTML(readFixture("topic_list.html"));
  // This has to be an ASSERT: the lines below index got[0] to got[3] and would read past the end
  // if fewer topics came back.
  ASSERT_EQ(got.size(), 4u);

  Topic pinned;
  pinned.ID = "101";
  pinned.Title = "置顶：论坛&社区规则 （必读）";
  pinned.Author = "管理员";
  pinned.AuthorID = "7";
  pinned.Category = "公告";
  pinned.Replies = 12;
  pinned.Pinned = true;
  pinned.URL = origin + "/topic/101";
  pinned.UpdatedAt = Time::fromUnix(1700000000);
  EXPECT_EQ(got[0], pinned);

  Topic second;
  second.ID = "102";
  second.Title = "新人报到， 请多关照";
  second.Author = "小 明";
  second.AuthorID = "1374";
  second.Category = "灌水";
  second.Replies = 3;
  // The URL keeps the query ?page=3, while the ID above is cut before it.
  second.URL = "https://bbs.example.org/topic/102?page=3";
  second.UpdatedAt = Time::fromUnix(1700003600);
  EXPECT_EQ(got[1], second);

  // A fragment stays in the id; an unparsable time leaves the zero time; a reply span that
  // is not a number gives way to the next one.
  EXPECT_EQ(got[2].ID, "103#reply");
  EXPECT_EQ(got[2].URL, origin + "/topic/103#reply");
  EXPECT_EQ(got[2].Author, "");
  EXPECT_TRUE(got[2].UpdatedAt.isZero());
  EXPECT_EQ(got[2].Replies, 7);

  EXPECT_EQ(got[3].ID, "105");
  EXPECT_EQ(got[3].Author, "匿名");
  EXPECT_EQ(got[3].AuthorID, "0");
  // A change that starts to fill Views must also update the whole-topic comparisons above, which
  // expect the default.
  for (const Topic& t : got) EXPECT_EQ(t.Views, 0);
}

// No list with the class post-list exists here, so items are collected from the entire document,
// in document order, whatever encloses them. The second li also shows that post-item may be one of
// several classes.
TEST(TopicListPage, WithoutListElementSearchesWholePage) {
  auto got = parseTopicsHTML(
      "<div><li class='post-item'><a class='post-title' href='/topic/1'>a</a></li></div>"
      "<section><ol><li class='x post-item'><a class='post-title' href='/topic/2'>b</a></li></ol></section>");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "1");
  EXPECT_EQ(got[1].ID, "2");
}

// One of the six items is kept. The first two both come to the ID 42 once the query is cut, and
// the earlier one wins, so duplicates are found by ID and not by URL. The others fail for one
// reason each: no /topic/ in the link, a title of blanks only, no post-title link, no post-item
// class.
TEST(TopicListPage, DropsDuplicatesAndUnusableItems) {
  auto got = parseTopicsHTML(
      "<ul class='post-list'>"
      "<li class='post-item'><a class='post-title' href='/topic/42?page=3'>first</a></li>"
      "<li class='post-item'><a class='post-title' href='/topic/42'>second</a></li>"
      "<li class='post-item'><a class='post-title' href='/t/43'>no id</a></li>"
      "<li class='post-item'><a class='post-title' href='/topic/44'> </a></li>"
      "<li class='post-item'><a href='/topic/45'>no title class</a></li>"
      "<li class='item'><a class='post-title' href='/topic/46'>not an item</a></li>"
      "</ul>");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Title, "first");
}

TEST(TopicListPage, ArbitraryBytesGiveNothing) {
  EXPECT_TRUE(parseTopicsHTML("").empty());
  // The s suffix makes a std::string of the full length. As a plain C string the input would end
  // at its leading NUL and only repeat the empty case.
  EXPECT_TRUE(parseTopicsHTML("\0\xff\xfe<li class='post-item'>"s).empty());
}

struct ItemCase {
  // Used as the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char* html;
  Topic want;
};

// Lets a table row build its wanted Topic in place: fill gets a default Topic by reference and
// sets just the fields that the row is about.
Topic topic(auto&& fill) {
  Topic t;
  fill(t);
  return t;
}

// Cases print as their name and page, not as raw bytes.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name << ": " << c.html; }

class TopicItem : public ::testing::TestWithParam<ItemCase> {};

// Calls the item reader without the page reader's filters. An item with no title or ID still gives
// a Topic here, as the rows with just an author or a reply count show, whereas parseTopicsHTML
// drops it.
TEST_P(TopicItem, Reads) {
  Document doc = Document::parse(GetParam().html);
  EXPECT_EQ(parseTopicItem(firstLi(doc)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopicItem,
    ::testing::Values(
        ItemCase{"IdCutAtQuery", "<li><a class='post-title' href='/topic/42?page=3'>t</a></li>", topic([](Topic& t) {
                   // The ID is the text after /topic/ up to the query. The URL keeps the query and
                   // gets the origin in front.
                   t.ID = "42";
                   t.Title = "t";
                   t.URL = std::string(QUORVAN_DEFAULT_ORIGIN) + "/topic/42?page=3";
                 })},
        ItemCase{"FurtherSegmentsStay", "<li><a class='post-title' href='/x/topic/7/edit'>t</a></li>",
                 topic([](Topic& t) {
                   // The path does not begin with /topic/, so the URL stays relative, but the ID
                   // is still taken from what follows /topic/ further on.
                   t.ID = "7/edit";
                   t.Title = "t";
                   t.URL = "/x/topic/7/edit";
                 })},
        ItemCase{"NoTopicPathKeepsUrl", "<li><a class='post-title' href='/forum/5'>t</a></li>", topic([](Topic& t) {
                   t.Title = "t";
                   t.URL = "/forum/5";
                 })},
        ItemCase{"EmptyAuthorText",
                 "<li><div class='post-meta'><span><a href='/user/88'></a></span></div></li>", topic([](Topic& t) {
                   // The link is there without text, so the name falls back to 匿名 and the ID still
                   // comes from the href. With no author link at all, as in the Pinned row, both
                   // stay empty.
                   t.Author = "匿名";
                   t.AuthorID = "88";
                 })},
        ItemCase{"NestedAuthorLinkInDirectSpan",
                 "<li><p class='post-meta'><span><em><a href='/user/5'>bo b</a></em></span></p></li>",
                 topic([](Topic& t) {
                   // Inside the span the link may sit at a deeper level, here within em. The span
                   // itself must be a direct child of post-meta, as the next row shows with a div
                   // in between.
                   t.Author = "bo b";
                   t.AuthorID = "5";
                 })},
        ItemCase{"AuthorSpanInsideDivIgnored",
                 "<li><div class='post-meta'><div><span><a href='/user/5'>bob</a></span></div></div></li>",
                 topic([](Topic&) {})},
        ItemCase{"FirstAuthorSpanWins",
                 "<li><div class='post-meta'><span><a href='/user/1'>a</a></span><span><a href='/user/2'>b</a></span>"
                 "</div></li>",
                 topic([](Topic& t) {
                   // Author and reply count keep the first match, while category and time keep the
                   // last one that can be used: of the times 100, 200 and x, the result is 200.
                   t.Author = "a";
                   t.AuthorID = "1";
                 })},
        ItemCase{"NonUserLinkIsNotAuthor",
                 "<li><div class='post-meta'><span><a href='/users/1'>a</a></span></div></li>", topic([](Topic&) {})},
        ItemCase{"ReplySpanWithWordGivesZero",
                 "<li><div class='post-meta'><span><svg></svg>12 条</span></div></li>", topic([](Topic&) {})},
        ItemCase{"ReplySpanNeedsIcon", "<li><div class='post-meta'><span>12</span></div></li>", topic([](Topic&) {})},
        ItemCase{"FirstCountedReplySpanWins",
                 "<li><div class='post-meta'><span><svg></svg>4</span><span><svg></svg>9</span></div></li>",
                 topic([](Topic& t) { t.Replies = 4; })},
        ItemCase{"LastCategoryWins",
                 "<li><div class='post-meta'><span class='post-forum-meta'><a>甲</a></span>"
                 "<div><span class='post-forum-meta'><a> 乙 </a></span></div>"
                 "<span class='post-forum-meta'>no link</span></div></li>",
                 topic([](Topic& t) { t.Category = "乙"; })},
        ItemCase{"LastParsableTimeWins",
                 "<li><div class='post-meta'><span data-performance-time='100'></span>"
                 "<span data-performance-time='200'></span><span data-performance-time='x'></span></div></li>",
                 topic([](Topic& t) { t.UpdatedAt = Time::fromUnix(200); })},
        ItemCase{"TimeSpanIsNotAuthor",
                 "<li><div class='post-meta'><span data-performance-time='100'><a href='/user/3'>c</a></span>"
                 "</div></li>",
                 topic([](Topic& t) { t.UpdatedAt = Time::fromUnix(100); })},
        ItemCase{"Pinned", "<li class=' topic-pinned  post-item '></li>", topic([](Topic& t) { t.Pinned = true; })},
        ItemCase{"PinnedIsCaseSensitive", "<li class='Topic-Pinned'></li>", topic([](Topic&) {})}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvan::parse
