// Loaders, reload and their failures against the loopback fake site.
#include <gtest/gtest.h>

#include "app/state.h"
#include "frame_rows.h"
#include "support/files.h"
#include "support/site_app.h"
#include "term/layout.h"

namespace quorvan::app {
namespace {

using testing::kJSON;

// Each test sets the replies of the fake site, drives the App through a loader or a key, and then
// checks what the site was last asked for and what the App now holds. A later reply for the same
// method and path takes the place of the earlier one, which is how a test turns a working page
// into a failing one halfway through.
class SiteNavigation : public testing::SiteAppTest {
 protected:
  // The two lists come in different shapes, a bare array and an object with a "topics" array, and
  // both must be read. Tests call this again after they have put a bad page on "/", to bring the
  // ordinary list back.
  void serveLists() {
    site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"最新","author":"amy","replies":3}])");
    site.reply("GET", "/topic_featured", 200, kJSON, R"({"topics":[{"id":"8","title":"精华"}]})");
  }
};

TEST_F(SiteNavigation, ListsAndTheirPages) {
  serveLists();
  a.loadTopics(ctx);
  ASSERT_EQ(a.topics.size(), 1u);
  EXPECT_EQ(a.topics[0].Title, "最新");
  EXPECT_EQ(a.status, "全部板块 · 第 1 页 · 已加载 1 个主题");
  EXPECT_EQ(site.last().target, "/?p=1");
  // The reply for "/" is the same for every page, so the topics cannot tell page 1 from page 2;
  // only the recorded target can.
  a.nextPage(ctx);
  EXPECT_EQ(site.last().target, "/?p=2");
  a.reload(ctx);
  EXPECT_EQ(site.last().target, "/?p=2");
  // The page was 2 here. A change of list kind starts at page 1 again, while the reload above
  // stayed on its page.
  a.loadTopicList(ctx, ListKind::featured);
  EXPECT_EQ(site.last().target, "/topic_featured?p=1");
  EXPECT_EQ(a.status, "精华帖 · 第 1 页 · 已加载 1 个主题");
}

TEST_F(SiteNavigation, FailedListLoadKeepsTheShownList) {
  serveLists();
  // Page 3 differs from page 1, which a switch to another kind asks for, so the check after the
  // failure can tell a restored page from one left behind by the failed request.
  a.page = 3;
  a.loadTopics(ctx);
  ASSERT_EQ(site.last().target, "/?p=3");
  site.reply("GET", "/topic_featured", 500, "text/plain", "boom");
  a.loadTopicList(ctx, ListKind::featured);
  EXPECT_EQ(a.status, "精华帖加载失败: HTTP 500: boom");
  EXPECT_EQ(site.last().target, "/topic_featured?p=1");
  EXPECT_FALSE(a.loading);
  EXPECT_EQ(a.view, View::topics);
  EXPECT_EQ(a.listKind, ListKind::latest);
  ASSERT_EQ(a.topics.size(), 1u);
  EXPECT_EQ(a.topics[0].ID, "7");
  EXPECT_EQ(a.page, 3);  // the page of the list still shown

  // The list title in a failure status includes the forum's name, and the body of the error reply
  // follows the HTTP code.
  a.forumID = "9";
  a.forumName = "灌水";
  site.reply("GET", "/forum/9", 404, "text/plain", "gone");
  a.loadTopicList(ctx, ListKind::forum);
  EXPECT_EQ(a.status, "板块 · 灌水加载失败: HTTP 404: gone");
}

// The header of the list shown after a failed load: " quorvan · <title> 第 <page> 页".
std::string header(App& a) { return term::stripANSI(testing::frameRows(testing::frameOf(a)).at(1)); }

TEST_F(SiteNavigation, AFailedNextPageKeepsThePage) {
  // A handler is needed because the outcome depends on the query: page 2 fails, and other pages
  // give the list.
  site.on("GET", "/", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("p") == "2") {
      res.status = 502;
      res.set_content("bad gateway", "text/plain");
      return;
    }
    res.set_content(R"([{"id":"7","title":"最新"}])", kJSON);
  });
  a.loadTopics(ctx);
  a.handleInput(ctx, "l");
  EXPECT_EQ(site.last().target, "/?p=2");
  EXPECT_EQ(a.status, "全部板块加载失败: HTTP 502: bad gateway");
  // The page is back at 1 although page 2 was asked for. If the failed number stayed, the header
  // would name a page that is not shown and the next "l" would skip to page 3.
  EXPECT_EQ(a.page, 1);
  EXPECT_TRUE(header(a).starts_with(" quorvan · 全部板块 第 1 页 ")) << header(a);
  a.handleInput(ctx, "l");  // asks for page 2 again, not 3
  EXPECT_EQ(site.last().target, "/?p=2");
  EXPECT_EQ(a.page, 1);
}

TEST_F(SiteNavigation, AFailedForumFilterKeepsTheList) {
  serveLists();
  // The picker's forums are read from the new-topic form, so this page has to be served before the
  // filter can be opened.
  site.reply("GET", "/topic_edit", 200, "text/html; charset=utf-8",
             testing::readFixture("new_topic_forums.html"));
  site.reply("GET", "/forum/1", 500, "text/plain", "down");
  a.loadTopics(ctx);
  fake.bursts = {"\x1b[C\r"};  // the first forum after 全部板块: 公告
  a.promptForumFilter(ctx);
  EXPECT_EQ(site.last().target, "/forum/1?p=1");
  EXPECT_EQ(a.status, "板块 · 公告加载失败: HTTP 500: down");
  // The request and the status already used the picked forum, but the list on the screen is still
  // the latest one. Kind, forum ID and name must therefore all be what they were before the
  // picker.
  EXPECT_EQ(a.listKind, ListKind::latest);
  EXPECT_EQ(a.forumID, "");
  EXPECT_EQ(a.forumName, "");
  EXPECT_TRUE(header(a).starts_with(" quorvan · 全部板块 第 1 页 ")) << header(a);
}

TEST_F(SiteNavigation, AFailedSwitchAwayFromAForumKeepsTheForum) {
  serveLists();
  site.reply("GET", "/forum/4", 200, kJSON, R"([{"id":"40","title":"板块里"}])");
  site.reply("GET", "/topic_featured", 500, "text/plain", "boom");
  a.forumID = "4";
  a.forumName = "技术";
  a.loadTopicList(ctx, ListKind::forum);
  // Moving on to page 2 first makes a restored page visible: a switch of kind asks for page 1, and
  // so does "h" from here.
  a.handleInput(ctx, "l");
  ASSERT_EQ(site.last().target, "/forum/4?p=2");
  for (std::string_view key : {"e", "z", "h"}) {  // featured fails; footprints and page 1 are not served
    if (key == "z") site.reply("GET", "/unread_topic_notice_footprint", 500, "text/plain", "no");
    // This replaces the reply for the forum on all its pages, so going back from page 2 to page 1
    // fails too.
    if (key == "h") site.reply("GET", "/forum/4", 500, "text/plain", "no");
    a.handleInput(ctx, key);
    EXPECT_EQ(a.listKind, ListKind::forum) << key;
    EXPECT_EQ(a.forumID, "4") << key;
    EXPECT_EQ(a.forumName, "技术") << key;
    EXPECT_EQ(a.page, 2) << key;
    EXPECT_EQ(a.topics.at(0).ID, "40") << key;
    EXPECT_TRUE(header(a).starts_with(" quorvan · 板块 · 技术 第 2 页 ")) << key << header(a);
  }
  // The status is the one of the last key in the loop, "h", and names the forum list because that
  // was the list asked for.
  EXPECT_EQ(a.status, "板块 · 技术加载失败: HTTP 500: no");
  // back from a forum list to the latest list, failing: the forum list stays, and says so.
  site.reply("GET", "/", 500, "text/plain", "x");
  a.handleInput(ctx, "b");
  EXPECT_EQ(a.forumName, "技术");
  EXPECT_EQ(a.page, 2);
}

TEST_F(SiteNavigation, TopicOpenAndReload) {
  serveLists();
  a.loadTopics(ctx);
  // The head has no id and no author, and the first two posts have no floor number. The third has
  // floor 9 at index 2, so a lookup by floor number and one by position give different results
  // below.
  site.reply("GET", "/topic/7", 200, kJSON,
             R"({"topic":{"title":"最新","views":40},"posts":[{"author":"amy","content":"一楼 see /topic/5"},{"author":"bo","content":"二楼"},{"author":"cy","floor":9,"content":"九楼"}]})");
  a.openSelected(ctx);
  EXPECT_EQ(a.view, View::topic);
  EXPECT_EQ(a.topic.ID, "7");
  EXPECT_EQ(a.topic.Author, "amy");  // kept from the list: the fetched head has none
  EXPECT_EQ(a.topic.Views, 40);
  // The fetched head is also written back to the entry in the list, so the list shows the new
  // count without another load.
  EXPECT_EQ(a.topics[0].Views, 40);
  ASSERT_EQ(a.posts.size(), 3u);
  EXPECT_EQ(a.status, "共 3 楼 · j/k 在楼层间跳转 · b 返回");

  a.back(ctx);
  a.openTopicID(ctx, "7", 9);
  // Floor 9 is found by its number among three posts; taken as a position it would lie past the
  // end.
  EXPECT_EQ(a.sel, 2);

  site.reply("GET", "/topic/7", 502, "text/plain", "bad gateway");
  a.reload(ctx);
  EXPECT_EQ(a.status, "刷新失败: HTTP 502: bad gateway");
  EXPECT_EQ(a.posts.size(), 3u);
  EXPECT_EQ(a.sel, 2);

  // The view is put back by hand, since the topic view from the earlier open would otherwise hide
  // whether a failed open changes it.
  a.view = View::topics;
  a.openTopicID(ctx, "7", 0);
  EXPECT_EQ(a.status, "主题打开失败: HTTP 502: bad gateway");
  EXPECT_EQ(a.view, View::topics);
}

// Pages nested far deeper than any real one (the parser would overflow the stack or take
// minutes): the list and the topic fail with a status that says why, the list stays, and the
// client goes on reading ordinary pages.
TEST_F(SiteNavigation, PagesNestedTooDeepFailWithAClearStatus) {
  const auto repeat = [](std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
  };
  // The last body is cut to whole tags: "<div>" is 5 bytes, so 8 * 1024 * 1024 / 5 gives 1,677,721
  // copies, or 8,388,605 bytes, three short of 8 MiB.
  const struct {
    const char* name;
    std::string body;
  } pages[] = {
      {"300,000 nested spans", repeat("<span>", 300000)},
      {"100,000 nested divs", repeat("<div>", 100000)},
      {"8 MiB of nested divs", repeat("<div>", 8 * 1024 * 1024 / 5)},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    site.reply("GET", "/", 200, "text/html", page.body);
    a.loadTopics(ctx);
    EXPECT_EQ(a.status, "全部板块加载失败: 页面嵌套过深，无法读取");

    // openSelected needs an entry to open, so the good list is loaded before the deep page is
    // served as the topic.
    serveLists();
    a.loadTopics(ctx);
    ASSERT_EQ(a.topics.size(), 1u);
    site.reply("GET", "/topic/7", 200, "text/html", page.body);
    a.openSelected(ctx);
    EXPECT_EQ(a.status, "主题打开失败: 页面嵌套过深，无法读取");
    EXPECT_EQ(a.view, View::topics);
    EXPECT_FALSE(a.loading);
    // The reason must also reach the drawn frame, not just the status field.
    EXPECT_NE(testing::frameOf(a).find("主题打开失败: 页面嵌套过深，无法读取"), std::string::npos);
    EXPECT_EQ(a.topics.size(), 1u);

    // The same path and the same client now give an ordinary topic, which shows that the failure
    // left nothing behind that blocks later reads.
    site.reply("GET", "/topic/7", 200, kJSON, R"({"topic":{"id":"7","title":"最新"},"posts":[{"floor":1,"content":"正常"}]})");
    a.openSelected(ctx);
    EXPECT_EQ(a.view, View::topic);
    ASSERT_EQ(a.posts.size(), 1u);
    EXPECT_EQ(a.posts[0].Content, "正常");
    // The open that succeeded left the topic view; the next round starts from the list again,
    // where openSelected opens a topic.
    a.view = View::topics;
  }
}

// 44 bytes of markup that once ended the program inside the HTML parser, in the list loaded at
// the start and in a post of a topic: each is a status, and the run goes on.
TEST_F(SiteNavigation, MarkupThatTripsTheParserFailsWithAStatus) {
  const std::string trap = "<table><math><select><mtext><select></table>";
  site.reply("GET", "/", 200, "text/html",
             R"(<ul><li class="post-item"><a class="post-title" href="/topic/7">最新</a>)" + trap + "</li></ul>");
  a.loadTopics(ctx);
  EXPECT_EQ(a.status, "全部板块加载失败: 页面结构过于复杂，无法读取");
  // The entry itself is well formed and comes before the trap, yet it is not shown: a page that
  // fails is dropped as a whole.
  EXPECT_TRUE(a.topics.empty());

  serveLists();
  a.loadTopics(ctx);
  ASSERT_EQ(a.topics.size(), 1u);
  site.reply("GET", "/topic/7", 200, "text/html",
             R"(<h1 class="post-content-title">最新</h1><ul><li class="post-item post-entry" id="post-1">)"
             R"(<a class="post-author" href="/user/1">amy</a><div class="post-content"><p>)" +
                 trap + "</p></div></li></ul>");
  a.openSelected(ctx);
  EXPECT_EQ(a.status, "主题打开失败: 页面结构过于复杂，无法读取");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_FALSE(a.loading);
}

TEST_F(SiteNavigation, MessagesActivityAndCheckin) {
  // One reply serves both loaders below: the messages use the sender and content, the
  // notifications the link.
  site.reply("GET", "/user/1374", 200, kJSON,
             R"([{"id":"m1","from":"dave","from_uid":"2002","content":"你好","unread":true,"kind":"回复","text":"dave 回复了你","url":"/topic/7?floor=2"}])");
  a.loadMessages(ctx);
  EXPECT_EQ(a.status, "已加载 1 条私信");
  ASSERT_EQ(a.messages.size(), 1u);
  EXPECT_EQ(a.messages[0].From, "dave");

  a.loadActivity(ctx, "notifications");
  EXPECT_EQ(a.status, "通知 · 已加载 1 条");
  ASSERT_EQ(a.activity.size(), 1u);
  // The reply has no field for the topic or the floor. Both are taken from the link,
  // "/topic/7?floor=2", which gives "7" and 2.
  EXPECT_EQ(a.activity[0].TopicID, "7");
  EXPECT_EQ(a.activity[0].Floor, 2);

  site.reply("POST", "/daily_checkin", 200, kJSON, R"({"ok":1,"message":"签到成功，获得 5 积分"})");
  a.checkin(ctx);
  EXPECT_EQ(a.status, "签到成功，获得 5 积分");
}

TEST_F(SiteNavigation, MessagesActivityAndCheckinFailures) {
  site.reply("GET", "/user/1374", 500, "text/plain", "down");
  a.loadMessages(ctx);
  EXPECT_EQ(a.status, "私信加载失败: HTTP 500: down");
  EXPECT_EQ(a.view, View::topics);
  a.loadActivity(ctx, "replies");
  EXPECT_EQ(a.status, "回帖加载失败: HTTP 500: down");
  EXPECT_EQ(a.view, View::topics);
  EXPECT_TRUE(a.activityTab.empty());

  // The HTTP status is 200, so the failure shows only in "ok":0, and the site's message becomes
  // the reason.
  site.reply("POST", "/daily_checkin", 200, kJSON, R"({"ok":0,"message":"今天不行"})");
  a.checkin(ctx);
  EXPECT_EQ(a.status, "签到失败: 今天不行");
}

TEST_F(SiteNavigation, ForumFilterFailure) {
  site.reply("GET", "/topic_edit", 500, "text/plain", "x");
  a.status = "";
  a.promptForumFilter(ctx);
  EXPECT_EQ(a.status, "板块加载失败: HTTP 500: x");
  EXPECT_TRUE(fake.writes.empty());  // no picker, no loading mark
}

TEST_F(SiteNavigation, SiteTextInTheStatusIsMadeSafe) {
  // The body holds an escape sequence that sets a terminal's window title, ended by BEL, and then
  // a line break. Written out raw, it would act on the terminal and break the status row.
  site.reply("GET", "/", 500, "text/plain", "bad\x1b]0;pwned\x07\nline");
  a.loadTopics(ctx);
  EXPECT_TRUE(a.status.starts_with("全部板块加载失败: HTTP 500: bad")) << a.status;
  EXPECT_EQ(a.status.find('\x1b'), std::string::npos);
  EXPECT_EQ(a.status.find('\n'), std::string::npos);
  EXPECT_EQ(a.status.find('\x07'), std::string::npos);
}

// Keys with Ctrl or Shift, and function keys, in the topic list: nothing changes and nothing is
// asked of the site.
TEST_F(SiteNavigation, ModifiedAndFunctionKeysSendNoRequest) {
  serveLists();
  site.reply("GET", "/topic/7", 200, kJSON, R"({"topic":{"title":"最新"},"posts":[{"author":"amy","content":"x"}]})");
  site.reply("POST", "/daily_checkin", 200, kJSON, R"({"ok":1,"message":"签到成功"})");
  a.loadTopics(ctx);
  const std::string status = a.status;
  // This forgets the request loadTopics made, so that the count at the end covers the keys alone.
  site.clear();
  const std::string_view keys[] = {
      "\x1b[1;5C", "\x1b[1;5D", "\x1b[1;2B", "\x1b[1;2A", "\x1b[1;5H", "\x1b[1;5F",  // Ctrl/Shift arrows, Ctrl+Home/End
      "\x1bOP",    "\x1bOQ",    "\x1bOR",    "\x1bOS",                                  // F1-F4
      "\x1b[15~",  "\x1b[17~",  "\x1b[18~",  "\x1b[19~",  "\x1b[20~",  "\x1b[21~",   // F5-F10
      "\x1b[23~",  "\x1b[24~",                                                          // F11, F12
      "\x1b[11~",  "\x1b[12~",  "\x1b[13~",  "\x1b[14~",                              // F1-F4, VT220 form
      "\x1b[[A",   "\x1b[[B",   "\x1b[[C",   "\x1b[[D",   "\x1b[[E",                   // Linux console F1-F5
  };
  for (std::string_view k : keys) {
    // substr(1) leaves out the ESC byte, so a failure message prints the key as text and does not
    // send the sequence to the terminal running the tests.
    EXPECT_FALSE(a.handleInput(ctx, k)) << k.substr(1);
    EXPECT_EQ(a.view, View::topics) << k.substr(1);
    EXPECT_EQ(a.page, 1) << k.substr(1);
    EXPECT_EQ(a.sel, 0) << k.substr(1);
    EXPECT_EQ(a.status, status) << k.substr(1);
  }
  // GoogleTest evaluates the streamed text only when the check fails, so requests()[0] is read
  // only when there is at least one request.
  EXPECT_TRUE(site.requests().empty()) << site.requests().size() << " requests, first " << site.requests()[0].target;
}

}  // namespace
}  // namespace quorvan::app
