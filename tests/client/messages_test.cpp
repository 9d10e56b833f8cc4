// Private messages, notifications and the activity feed against the loopback fake site.
#include <gtest/gtest.h>

#include "client/user_pages.h"
#include "site_client.h"

namespace quorvan::client {
namespace {

using testing::csrfInputPage;
using testing::SiteClient;
using Fields = std::map<std::string, std::string>;

using testing::kJSON;
using testing::kHTML;
constexpr const char* kAuth = "bbs_auth=1374.sig";
constexpr const char* kUserPath = "/user/1374";

constexpr const char* kNotificationsPage = R"(<ul>
<li class="post-item notification-item unread" data-id="n9">
  <span class="notification-kind">回复</span>
  <div class="notification-content">alice 回复了你</div>
  <a href="/topic/101?floor=3">看看</a>
</li>
<li class="post-item notification-item" data-id="m7">
  <a class="post-title" href="/user/1002">bob</a>
  <div class="notification-content">你好呀</div>
  <a class="notification-reply-action" href="/notify/1002?quote=%E5%BC%95">回复TA</a>
  <span class="post-meta">3 分钟前</span>
</li></ul>)";

TEST(UserPages, EndpointNeedsTheUserID) {
  SiteClient none("other=1");
  auto p = userEndpoint(*none.c, "/u/{uid}", "/x");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, kNoUID);
  SiteClient s("bbs_auth=a b.sig");
  EXPECT_EQ(userEndpoint(*s.c, "", "/user/{uid}?tab=n&again={uid}").value(), "/user/a%20b?tab=n&again=a%20b");

  for (auto op : {+[](SiteClient& x) { return x.c->Messages(x.ctx).error().message; },
                  +[](SiteClient& x) { return x.c->Notifications(x.ctx).error().message; },
                  +[](SiteClient& x) { return x.c->SendMessage(x.ctx, "12", "", "hi").error().message; },
                  +[](SiteClient& x) { return x.c->UserActivity(x.ctx, "topics").error().message; },
                  +[](SiteClient& x) { return x.c->UserActivity(x.ctx, "notifications").error().message; }}) {
    SiteClient anon("bbs_csrf=C");
    EXPECT_EQ(op(anon), kNoUID);
    EXPECT_TRUE(anon.site.requests().empty());
  }
}

TEST(UserPages, MessagesAndNotificationsPaths) {
  struct Case {
    const char* messages;  // configured messages template
    const char* want;      // path read
  } cases[] = {
      {"/user/{uid}?tab=notifications", "/user/1374"},
      {"/notify", "/user/1374"},
      {"", "/user/1374"},
      {"/inbox/{uid}", "/inbox/1374"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.messages);
    SiteClient s(kAuth);
    s.c->cfg.Endpoints.Messages = k.messages;
    s.site.reply("GET", ".*", 200, kHTML, kNotificationsPage);
    auto m = s.c->Messages(s.ctx);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(s.site.last().path, k.want);
  }
  SiteClient s(kAuth);
  s.site.reply("GET", ".*", 200, kHTML, kNotificationsPage);
  ASSERT_TRUE(s.c->Notifications(s.ctx));
  EXPECT_EQ(s.site.last().target, "/user/1374?tab=notifications");
}

TEST(UserPages, MessagesAnswers) {
  struct Case {
    const char* type;
    const char* body;
    std::vector<std::string> ids;
  } cases[] = {
      {kJSON, R"([{"id":"a","from":"x"},{"id":"b"}])", {"a", "b"}},
      {kJSON, R"({"messages":[{"id":"c"}]})", {"c"}},
      {kJSON, R"({"other":1})", {}},
      {kJSON, R"({"messages":[{"unread":"yes"}]})", {}},  // undecodable: the page reader finds nothing
      {kHTML, kNotificationsPage, {"m7"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s(kAuth);
    s.site.reply("GET", kUserPath, 200, k.type, k.body);
    auto m = s.c->Messages(s.ctx);
    ASSERT_TRUE(m) << m.error().message;
    std::vector<std::string> ids;
    for (const auto& x : *m) ids.push_back(x.ID);
    EXPECT_EQ(ids, k.ids);
  }
  SiteClient s(kAuth);
  s.site.reply("GET", kUserPath, 200, kHTML, kNotificationsPage);
  auto m = s.c->Messages(s.ctx);
  ASSERT_EQ(m->size(), 1u);
  EXPECT_EQ((*m)[0].FromUID, "1002");
  EXPECT_EQ((*m)[0].Quote, "引");
}

TEST(UserPages, NotificationsAnswers) {
  struct Case {
    const char* type;
    const char* body;
    std::vector<std::string> texts;
  } cases[] = {
      {kJSON, R"([{"text":"a"},{"text":"b"}])", {"a", "b"}},
      {kJSON, R"({"notifications":[{"text":"c","read":true}]})", {"c"}},
      {kJSON, R"({})", {}},
      {kHTML, kNotificationsPage, {"alice 回复了你", "bob: 你好呀"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s(kAuth);
    s.site.reply("GET", kUserPath, 200, k.type, k.body);
    auto n = s.c->Notifications(s.ctx);
    ASSERT_TRUE(n) << n.error().message;
    std::vector<std::string> texts;
    for (const auto& x : *n) texts.push_back(x.Text);
    EXPECT_EQ(texts, k.texts);
  }
  SiteClient down(kAuth);
  down.site.reply("GET", kUserPath, 502, "text/plain", "bad gateway");
  auto n = down.c->Notifications(down.ctx);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "HTTP 502: bad gateway");
}

// ---- SendMessage ----

TEST(UserPagesSend, RecipientChecksComeFirst) {
  struct Case {
    const char* uid;
    const char* err;
  } cases[] = {
      {"", "缺少收件人 UID"},
      {" \t\u3000", "缺少收件人 UID"},
      {"12a", "收件人 UID 只能包含数字"},
      {"1 2", "收件人 UID 只能包含数字"},
      {"١٢", "收件人 UID 只能包含数字"},  // Arabic-Indic digits are not ASCII digits
      {"-12", "收件人 UID 只能包含数字"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.uid);
    SiteClient s("other=1");  // no user id: the recipient checks still come first
    auto r = s.c->SendMessage(s.ctx, k.uid, "", "hi");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, k.err);
    EXPECT_TRUE(s.site.requests().empty());
  }
}

TEST(UserPagesSend, TokenOrderAndEmptyContent) {
  struct Case {
    const char* name;
    std::string cookie;
    std::string page;     // the notifications page (empty: 404)
    std::string content;
    std::string want;     // the token sent, or the error
    bool fetchesPage;
    bool fails;
  } cases[] = {
      {"cookie token, no page read", std::string(kAuth) + "; bbs_csrf=C", csrfInputPage("P"), "hi", "C", false, false},
      {"page token", kAuth, csrfInputPage("P"), "hi", "P", true, false},
      {"no token", kAuth, "<p></p>", "hi", "缺少 CSRF token（cookie 中无 bbs_csrf，通知页也未找到 _csrf）", true, true},
      {"blank content after the token search", kAuth, csrfInputPage("P"), " \n\u3000", "私信内容不能为空", true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s(k.cookie);
    if (!k.page.empty()) s.site.reply("GET", kUserPath, 200, kHTML, k.page);
    s.site.reply("POST", "/notify/12", 200, kJSON, R"({"ok":1})");
    auto r = s.c->SendMessage(s.ctx, "12", "", k.content);
    EXPECT_EQ(s.find("GET", kUserPath).has_value(), k.fetchesPage);
    if (k.fails) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.want);
      EXPECT_EQ(s.count("POST"), 0u);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(s.find("POST", "/notify/12")->files.at("_csrf"), k.want);
  }
}

TEST(UserPagesSend, FormTargetAndReferer) {
  struct Case {
    const char* tmpl;
    const char* quote;
    const char* target;
    Fields want;
  } cases[] = {
      {"", "", "/notify/12", {{"_csrf", "C"}, {"quote", "你好"}, {"content", "你好"}}},
      {"/pm/{uid}/send", "  原话 ", "/pm/12/send", {{"_csrf", "C"}, {"quote", "  原话 "}, {"content", "你好"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.target);
    SiteClient s(std::string(kAuth) + "; bbs_csrf=C");
    s.c->cfg.Endpoints.SendMessage = k.tmpl;
    s.site.reply("POST", k.target, 200, kHTML, "<p>ok</p>");
    auto r = s.c->SendMessage(s.ctx, " 12 ", k.quote, "\u3000你好\n");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "私信已发送");
    auto post = s.find("POST", k.target);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->files, k.want);
    EXPECT_EQ(post->header("Referer"), s.base() + "/user/1374?tab=notifications");
  }
}

TEST(UserPagesSend, Answers) {
  struct Case {
    int status;
    const char* type;
    const char* body;
    const char* want;
    bool fails;
  } cases[] = {
      {200, kJSON, R"({"ok":1,"message":"已发送","tip":"对方将收到提醒"})", "已发送 · 对方将收到提醒", false},
      {200, kJSON, R"({"ok":1})", "私信已发送", false},
      {200, kJSON, R"({"ok":true,"tip":"t"})", "私信已发送 · t", false},
      {200, kJSON, R"({"ok":0})", "站点拒绝了私信", true},
      {200, kJSON, R"({"error":"对方拒收"})", "对方拒收", true},
      {200, kJSON, R"({"ok":false,"message":"太频繁"})", "太频繁", true},
      {200, kJSON, R"({"ok":1,"tip":7})", "私信已发送", false},  // undecodable
      {200, kHTML, "<p>已发送</p>", "私信已发送", false},
      {429, "text/plain", "slow down", "HTTP 429: slow down", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s(std::string(kAuth) + "; bbs_csrf=C");
    s.site.reply("POST", "/notify/12", k.status, k.type, k.body);
    auto r = s.c->SendMessage(s.ctx, "12", "", "hi");
    if (k.fails) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.want);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, k.want);
    }
  }
}

// ---- UserActivity ----

TEST(UserPagesActivity, NotificationsBecomeItems) {
  SiteClient s(kAuth);
  s.site.reply("GET", kUserPath, 200, kJSON,
               R"([{"id":"n1","kind":"回复","text":"alice 回复了你","url":"/topic/101?floor=3","read":true,
                    "created_at":"2024-05-01T08:00:00+08:00"},
                   {"id":"n2","text":"系统通知","url":"/about"}])");
  auto items = s.c->UserActivity(s.ctx, "notifications");
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->size(), 2u);
  const auto& a = (*items)[0];
  EXPECT_EQ(a.ID, "n1");
  EXPECT_EQ(a.Kind, "回复");
  EXPECT_EQ(a.Title, "alice 回复了你");
  EXPECT_EQ(a.Text, "alice 回复了你");
  EXPECT_EQ(a.URL, "/topic/101?floor=3");
  EXPECT_EQ(a.TopicID, "101");
  EXPECT_EQ(a.Floor, 3);
  EXPECT_TRUE(a.Read);
  EXPECT_EQ(a.CreatedAt.offset, 8 * 3600);
  EXPECT_EQ((*items)[1].TopicID, "");
  EXPECT_EQ((*items)[1].Floor, 0);
  EXPECT_EQ(s.site.last().target, "/user/1374?tab=notifications");
}

constexpr const char* kActivityPage = R"(<ul>
<li class="post-item"><a class="post-title" href="/topic/55">我的主题</a></li>
</ul>)";

TEST(UserPagesActivity, Tabs) {
  struct Case {
    const char* tab;
    const char* type;
    const char* body;           // the tab's page
    const char* repliesPage;    // the replies tab (nullptr: 404)
    const char* target;
    std::vector<std::string> kinds;
  } cases[] = {
      {"topics", kHTML, kActivityPage, nullptr, "/user/1374?tab=topics", {"主题"}},
      {"replies", kHTML, kActivityPage, nullptr, "/user/1374?tab=replies", {"回帖"}},
      {"likes", kHTML, kActivityPage, nullptr, "/user/1374?tab=likes", {"通知"}},
      {"a b&c", kHTML, kActivityPage, nullptr, "/user/1374?tab=a+b%26c", {"通知"}},
      {"topics", kJSON, R"([{"kind":"自定","title":"x"}])", nullptr, "/user/1374?tab=topics", {"自定"}},
      {"topics", kJSON, R"({"items":[]})", nullptr, "/user/1374?tab=topics", {}},  // no object form
      {"favorites", kHTML, kActivityPage, kActivityPage, "/user/1374?tab=favorites", {"收藏"}},
      {"favorites", kHTML, "<ul></ul>", kActivityPage, "/user/1374?tab=replies", {"收藏"}},
      {"favorites", kHTML, "<ul></ul>", nullptr, "/user/1374?tab=replies", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.tab) + " " + k.body);
    SiteClient s(kAuth);
    s.site.on("GET", kUserPath, [&](const httplib::Request& req, httplib::Response& res) {
      bool replies = req.target.ends_with("tab=replies") && std::string(k.tab) != "replies";
      if (replies && !k.repliesPage) {
        res.status = 404;
        return;
      }
      res.set_content(replies ? k.repliesPage : k.body, replies ? kHTML : k.type);
    });
    auto items = s.c->UserActivity(s.ctx, k.tab);
    ASSERT_TRUE(items) << items.error().message;
    EXPECT_EQ(s.site.last().target, k.target);
    std::vector<std::string> kinds;
    for (const auto& x : *items) kinds.push_back(x.Kind);
    EXPECT_EQ(kinds, k.kinds);
  }
}

}  // namespace
}  // namespace quorvan::client
