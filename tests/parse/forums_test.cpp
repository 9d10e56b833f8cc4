/*
 * Checks two readers, the forum list and the daily check-in status, on fixture pages and on short
 * inline ones. Forums come from a forum selector, or from links to /forum/ when no selector yields
 * an entry. The inline forum pages form a parameterized suite in which each row is a test of its
 * own, while the check-in phrases run through a plain loop.
 */
#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

using core::Forum;
using testing::readFixture;
using Forums = std::vector<Forum>;

TEST(ForumsPage, SelectorOfNewTopicPage) {
  EXPECT_EQ(parseForumsHTML(readFixture("new_topic_forums.html")),
            (Forums{{"1", "公告", false}, {"2", "技术&交流", true}, {"5", "闲聊 灌水", true}}));
}

TEST(ForumsPage, LinksOfHomePage) {
  EXPECT_EQ(parseForumsHTML(readFixture("home_forums.html")),
            (Forums{{"1", "公告", true}, {"12", "技术 128", false}, {"16", "灌水", false}}));
}

struct ForumCase {
  // Becomes part of the test's name, so it must be unique in the suite and made of letters, digits
  // and underscores only.
  const char* name;
  const char* html;
  Forums want;
};

// Cases print as their name and page, not as raw bytes.
void PrintTo(const ForumCase& c, std::ostream* os) { *os << c.name << ": " << c.html; }

class ForumsInline : public ::testing::TestWithParam<ForumCase> {};

TEST_P(ForumsInline, Reads) { EXPECT_EQ(parseForumsHTML(GetParam().html), GetParam().want); }

// A selector is recognised by the name forum_id or forum, or by the class forum-select. Options
// with a blank value, no value attribute or blank text are dropped, a lone zero-width space
// counting as blank, and the first of two equal values wins. For links the id is the leading
// digits, so /forum/12-tech gives "12", and the class active marks the selected forum.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForumsInline,
    ::testing::Values(
        ForumCase{"DuplicateValueFirstWins",
                  "<select name='forum_id'><option value='1'>a</option><option value='2'>b</option>"
                  "<option value='2'>c</option></select>",
                  {{"1", "a", false}, {"2", "b", false}}},
        ForumCase{"NamedForum", "<select name='forum'><option value='3'>c</option></select>", {{"3", "c", false}}},
        ForumCase{"ClassForumSelect", "<select name='x' class='big forum-select'><option value='3'>c</option></select>",
                  {{"3", "c", false}}},
        ForumCase{"OtherSelectIgnored", "<select name='forum_ids'><option value='3'>c</option></select>", {}},
        ForumCase{"PlaceholderAndEmptyTextSkipped",
                  "<select name='forum_id'><option value=' '>请选择</option><option>无值</option>"
                  "<option value='4'>\xe2\x80\x8b</option><option value='5'>e</option></select>",
                  {{"5", "e", false}}},
        ForumCase{"SelectorBeatsLinks",
                  "<a href='/forum/9'>链接</a><select name='forum_id'><option value='1'>a</option></select>",
                  {{"1", "a", false}}},
        ForumCase{"LinksWhenSelectorEmpty",
                  "<select name='forum_id'><option value=''>请选择</option></select><a href='/forum/9'>链接</a>",
                  {{"9", "链接", false}}},
        ForumCase{"LinkIdFromDigitsOnly", "<a href='/forum/12-tech'>t</a><a href='/forum/tech'>u</a><a href='/forum'>v</a>",
                  {{"12", "t", false}}},
        ForumCase{"ActiveLinkSelected", "<a class='nav active' href='/forum/2'>b</a>", {{"2", "b", true}}},
        ForumCase{"NothingAtAll", "<p>没有板块</p>", {}}),
    [](const ::testing::TestParamInfo<ForumCase>& info) { return std::string(info.param.name); });

TEST(CheckinStatus, FixturePhraseByTableOrder) {
  // The page holds "已经签到" first and "签到成功" in a script; "今天已签到" sits in an
  // attribute and still wins, being first in the table.
  CheckinStatus got = parseCheckinStatus(readFixture("checkin_done.html"));
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.phrase, "今天已签到");
}

TEST(CheckinStatus, FixtureNotDone) {
  CheckinStatus got = parseCheckinStatus(readFixture("checkin_todo.html"));
  EXPECT_FALSE(got.found);
  EXPECT_EQ(got.phrase, "");
}

TEST(CheckinStatus, Phrases) {
  // Order in the phrase table decides, not place in the body: the first row holds two known
  // phrases and yields the later one. Bodies need not be HTML, as the JSON row shows. An ordinary
  // space inside a phrase breaks the match, unlike a zero-width one.
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {"<p>已经签到</p> 今日已签到", "今日已签到"},
      {"{\"msg\":\"签到成功\"}", "签到成功"},
      {"已经\xe2\x80\x8b签到", "已经签到"},  // the zero-width space is removed first
      {"今天 已签到", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    CheckinStatus got = parseCheckinStatus(c.body);
    EXPECT_EQ(got.phrase, c.want) << c.body;
    // The flag and the phrase must agree: found is set exactly when a phrase is returned.
    EXPECT_EQ(got.found, !c.want.empty()) << c.body;
  }
}

}  // namespace
}  // namespace quorvan::parse
