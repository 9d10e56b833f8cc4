/*
 * Checks what the notification readers take from a page. One saved page goes through both list
 * readers, parsePrivateMessagesHTML and parseNotificationsHTML, and whole records are compared.
 * Small inline items then go straight to notificationReplyTarget, notificationSender and
 * parseNotificationItem, so that a single rule can be tested at a time. Those tests share one
 * path: the markup becomes a Document, firstLi picks the item, and the function under test gets
 * that node.
 */
#include <gtest/gtest.h>

#include "list_fixtures.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

using core::Message;
using core::Notification;
using testing::firstLi;
using testing::origin;
using testing::readFixture;
using namespace std::string_literals;

TEST(PrivateMessagesPage, ReadsFixture) {
  // The two readers choose different items from the same page: bob's message is expected here but
  // not in the notification list below, while carol's, which has no text, is expected there but
  // not here.
  std::vector<Message> got = parsePrivateMessagesHTML(readFixture("notifications.html"));
  ASSERT_EQ(got.size(), 2u);

  Message first;
  first.ID = "n1";
  first.From = "小明";
  first.FromUID = "1374";
  // A site link inside the text is expanded with the origin, while the notification list below
  // gives the same link as the bare path "/topic/55" in URL.
  first.Content = "周末一起去爬山吗？\n带上相机 路线 (" + origin + "/topic/55)";
  first.Quote = "周末 爬山";
  first.Unread = true;
  first.CreatedLabel = "3 分钟前";
  EXPECT_EQ(got[0], first);

  // Taken without class "post-item", found by the "回复TA" text, quoting its own content.
  Message second;
  second.ID = "n3";
  second.From = "bob";
  second.FromUID = "42";
  second.Content = "在吗？";
  second.Quote = "在吗？";
  second.CreatedLabel = "昨天";
  EXPECT_EQ(got[1], second);
}

TEST(NotificationsPage, ReadsFixture) {
  std::vector<Notification> got = parseNotificationsHTML(readFixture("notifications.html"));
  // ID and Read are left at their defaults here, in line with KindAndTextRules, where
  // parseNotificationItem gives an empty ID and a false Read.
  auto note = [](std::string kind, std::string text, std::string url) {
    Notification n;
    n.Kind = std::move(kind);
    n.Text = std::move(text);
    n.URL = std::move(url);
    return n;
  };
  std::vector<Notification> want = {
      note("私信", "小明: 周末一起去爬山吗？\n带上相机 路线 (" + origin + "/topic/55)", "/topic/55"),
      note("回复", "alice 回复了你的主题 Go 与 Rust", "/topic/200?floor=4"),
      note("通知", "系统维护通知：\n今晚 23:00 停机", ""),  // absolute topic link is no target
      note("私信", "carol: ", ""),
      note("通知", "不是私信", ""),
      note("通知", "", ""),
  };
  EXPECT_EQ(got, want);
}

struct TargetCase {
  const char* name;
  const char* html;
  // An empty {} stands for "no target": found is false and uid and quote are empty.
  ReplyTarget want;
};

// Cases print as their name and page, not as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name << ": " << c.html; }

class ReplyTargetInline : public ::testing::TestWithParam<TargetCase> {};

// uid and quote are compared even when found is false, so a refused link must not leave a
// half-read value behind.
TEST_P(ReplyTargetInline, Finds) {
  Document doc = Document::parse(GetParam().html);
  ReplyTarget got = notificationReplyTarget(firstLi(doc));
  EXPECT_EQ(got.found, GetParam().want.found);
  EXPECT_EQ(got.uid, GetParam().want.uid);
  EXPECT_EQ(got.quote, GetParam().want.quote);
}

// The path must be /notify/ plus one segment that starts with digits: "12ab/" gives 12, while
// "5%2Fx" decodes to "5/x" and fails as a second segment. The href is decoded twice, so
// "&amp;amp;quote=2" becomes "&amp;quote=2" in the parser and "&quote=2" in the reader. Among
// several quote values the first that decodes wins: "%zz" is skipped and "ok" is taken. The first
// matching action decides alone, so "/notify/x" gives nothing although "/notify/6" follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTargetInline,
    ::testing::Values(
        TargetCase{"WithQuote", "<li><a class='notification-reply-action' href='/notify/1374?quote=hello'>r</a></li>",
                   {"1374", "hello", true}},
        TargetCase{"NoQuote", "<li><a class='notification-reply-action' href='/notify/1374'>r</a></li>",
                   {"1374", "", true}},
        TargetCase{"TrailingSlashAndDigitsPrefix", "<li><a class='notification-reply-action' href='/notify/12ab/'>r</a></li>",
                   {"12", "", true}},
        TargetCase{"ThreeSegments", "<li><a class='notification-reply-action' href='/notify/1374/x'>r</a></li>", {}},
        TargetCase{"NoDigits", "<li><a class='notification-reply-action' href='/notify/abc'>r</a></li>", {}},
        TargetCase{"OtherPath", "<li><a class='notification-reply-action' href='/user/5'>r</a></li>", {}},
        TargetCase{"AbsoluteLink",
                   "<li><a class='notification-reply-action' href='https://bbs.example.org/notify/5?quote=a%20b+c'>r</a>"
                   "</li>",
                   {"5", "a b c", true}},
        TargetCase{"FirstQuoteValue", "<li><a href='/notify/5?quote=%E4%BD%A0&amp;amp;quote=2'>回复TA</a></li>",
                   {"5", "你", true}},
        TargetCase{"UndecodableQuoteIgnored", "<li><a href='/notify/5?quote=%zz&amp;amp;quote=ok'>回复TA</a></li>",
                   {"5", "ok", true}},
        // The href is decoded once more, so an "&quote" left by the page reads as the
        // legacy entity "&quot" followed by "e".
        TargetCase{"SecondDecodingTakesLegacyEntity", "<li><a href='/notify/5?x=1&amp;quote=q'>回复TA</a></li>",
                   {"5", "", true}},
        TargetCase{"EntityDecodedTwice", "<li><a href='/notify/5?a=1&amp;amp;quote=q'>回复TA</a></li>",
                   {"5", "q", true}},
        TargetCase{"EncodedSlashSplitsPath", "<li><a href='/notify/5%2Fx'>回复TA</a></li>", {}},
        TargetCase{"BadPathEscape", "<li><a href='/notify/5%zz'>回复TA</a></li>", {}},
        TargetCase{"FirstActionOnly",
                   "<li><a href='/notify/x'>回复TA</a><a class='notification-reply-action' href='/notify/6'>r</a></li>",
                   {}},
        TargetCase{"TextMustMatchExactly", "<li><a href='/notify/5'>回复 TA</a></li>", {}},
        TargetCase{"NoAction", "<li><a href='/notify/5'>查看</a></li>", {}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(NotificationSender, NeedsPostTitleAndUserLink) {
  Document doc = Document::parse(
      "<li><a class='post-title' href='/topic/1'>topic</a><a href='/user/2'>plain</a>"
      "<a class='post-title' href='/user/3'>sender</a></li>");
  // The first link has the class but leads to a topic, and the second leads to a user but lacks
  // the class, so only the third meets both conditions.
  const Node* got = notificationSender(firstLi(doc));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(text(*got), "sender");

  // An absolute link to a user does not count: the href itself has to begin with the /user/ path.
  Document none = Document::parse("<li><a class='post-title' href='https://x/user/3'>abs</a></li>");
  EXPECT_EQ(notificationSender(firstLi(none)), nullptr);
}

// A missing kind element gives the default "通知", but one that is present and blank gives an empty
// kind; of two, the first is used. A sender link together with a reply action makes the item "私信"
// and puts "alice: " before the text. A blank sender name leaves the prefix out, and without the
// reply action the sender is ignored.
TEST(NotificationItem, KindAndTextRules) {
  struct Case {
    const char* html;
    const char* kind;
    const char* text;
  } cases[] = {
      {"<li></li>", "通知", ""},
      {"<li><b class='notification-kind'> </b></li>", "", ""},
      {"<li><b class='notification-kind'>提及</b><b class='notification-kind'>x</b></li>", "提及", ""},
      {"<li><a class='post-title' href='/user/1'>alice</a><p class='notification-content'>hi</p>"
       "<a class='notification-reply-action' href='/notify/1'>r</a></li>",
       "私信", "alice: hi"},
      {"<li><a class='post-title' href='/user/1'> </a><p class='notification-content'>hi</p>"
       "<a class='notification-reply-action' href='/notify/1'>r</a></li>",
       "私信", "hi"},
      {"<li><a class='post-title' href='/user/1'>alice</a><p class='notification-content'>hi</p></li>", "通知", "hi"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.html);
    Notification n = parseNotificationItem(firstLi(doc));
    EXPECT_EQ(n.Kind, c.kind) << c.html;
    EXPECT_EQ(n.Text, c.text) << c.html;
    EXPECT_EQ(n.ID, "") << c.html;
    EXPECT_FALSE(n.Read) << c.html;
  }
}

TEST(NotificationItem, TopicLinkTakenUnchanged) {
  Document doc = Document::parse(
      "<li><a href='https://bbs.example.org/topic/1'>abs</a><a href='/topic/'>bare</a>"
      "<a href='/topic/2?floor=3&amp;x=1'>rel</a></li>");
  // The first href that starts with "/topic/" wins, even without an ID after it, so the fuller
  // link that follows is not reached. The absolute link is passed over.
  EXPECT_EQ(parseNotificationItem(firstLi(doc)).URL, "/topic/");
  Document rel = Document::parse("<li><a href='/topic/2?floor=3&amp;x=1'>rel</a></li>");
  // The "&amp;" is decoded once, by the parser; the query is otherwise kept as written.
  EXPECT_EQ(parseNotificationItem(firstLi(rel)).URL, "/topic/2?floor=3&x=1");
}

TEST(NotificationPages, ArbitraryBytesGiveNothing) {
  // The s suffix is needed: it keeps the leading NUL byte, at which a plain C string would end.
  // The \xff byte belongs to the link text, which therefore is not exactly "回复TA".
  std::string junk = "\0\xc3<li class='notification-item'><a href='/notify/1'>回复TA\xff"s;
  EXPECT_TRUE(parsePrivateMessagesHTML(junk).empty());
  EXPECT_TRUE(parseNotificationsHTML("").empty());
}

}  // namespace
}  // namespace quorvan::parse
