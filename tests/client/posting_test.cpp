// Replies, new topics, forums and the check-in against the loopback fake site.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "site_client.h"
#include "support/hang_up_site.h"

namespace quorvan::client {
namespace {

using testing::csrfInputPage;
using testing::csrfMetaPage;
using testing::SiteClient;
using Fields = std::map<std::string, std::string>;

using testing::kJSON;
using testing::kHTML;

// ---- Reply ----

TEST(PostingReply, TokenOrder) {
  struct Case {
    const char* name;
    std::string topicPage;  // empty: the topic page answers 404
    std::string cookie, configured;
    std::string want;       // empty: the missing-token error
  } cases[] = {
      {"page input before cookie", csrfInputPage("P"), "bbs_csrf=C", "F", "P"},
      {"page meta before cookie", csrfMetaPage("M"), "bbs_csrf=C", "F", "M"},
      {"cookie when the page has none", "<p>no token</p>", "bbs_csrf=C", "F", "C"},
      {"configured when the page fails", "", "", "F", "F"},
      {"alternative cookie last", "", "csrf_token=A", "", "A"},
      {"nothing", "<p>no token</p>", "", "", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s(k.cookie, k.configured);
    if (!k.topicPage.empty()) s.site.reply("GET", "/topic/12", 200, kHTML, k.topicPage);
    s.site.reply("POST", "/reply_edit", 200, kJSON, R"({"ok":1})");
    auto r = s.c->Reply(s.ctx, "12", "hi");
    if (k.want.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, "缺少 CSRF token（cookie 中无 bbs_csrf，主题页也未找到 _csrf）");
      EXPECT_EQ(s.count("POST"), 0u);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    auto post = s.find("POST", "/reply_edit");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->files.at("_csrf"), k.want);
    EXPECT_EQ(post->header("X-CSRF-Token"), k.want);
  }
}

TEST(PostingReply, FormTargetAndReferer) {
  for (const char* configured : {"", "/post/reply"}) {
    SCOPED_TRACE(configured);
    SiteClient s;
    s.c->cfg.Endpoints.Reply = configured;
    s.c->cfg.Endpoints.Topic = "/t/{id}/view";
    s.site.reply("GET", "/t/12/view", 200, kHTML, csrfInputPage("P"));
    s.site.reply("POST", ".*", 200, kJSON, R"({"ok":1})");
    ASSERT_TRUE(s.c->Reply(s.ctx, "12", "  第一行\n第二行  "));
    const std::string target = *configured ? configured : "/reply_edit";
    auto post = s.find("POST", target);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->files, (Fields{{"_csrf", "P"}, {"topic_id", "12"}, {"body", "  第一行\n第二行  "}}));
    EXPECT_TRUE(post->header("Content-Type").starts_with("multipart/form-data; boundary="));
    EXPECT_EQ(post->header("Referer"), s.base() + "/t/12/view");
    EXPECT_EQ(post->header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(s.c->csrf, "P");
  }
}

TEST(PostingReply, Answers) {
  struct Case {
    int status;
    const char* type;
    const char* body;
    const char* err;  // nullptr: success
    ErrorKind kind = ErrorKind::other;
  } cases[] = {
      {200, kJSON, R"({"ok":1})", nullptr},
      {200, kJSON, R"({"ok":true})", nullptr},
      // An ordinary page says nothing of the reply, whatever its words: the caller keeps the text.
      {200, kHTML, "<html><body>回复成功</body></html>", "站点未确认回复", ErrorKind::unconfirmed},
      {200, "text/plain", "", "站点未确认回复", ErrorKind::unconfirmed},
      {200, kJSON, "<html><body>ok</body></html>", nullptr},  // JSON by its type, though it does not parse
      {200, kJSON, R"({"ok":"0","message":"m"})", "m"},  // a numeric string counts as its number
      {200, kJSON, R"({"ok":"yes","message":"m"})", nullptr},  // undecodable counts as success
      {200, kJSON, R"([{"ok":0}])", nullptr},
      {200, kJSON, R"({"ok":0,"message":"回复太快","error":"e"})", "回复太快"},
      {200, kJSON, R"({"ok":0,"error":"已锁定"})", "已锁定"},
      {200, kJSON, R"({"ok":0})", "站点拒绝了回复"},
      {200, kJSON, R"({"message":"请先登录"})", "请先登录"},
      {200, kJSON, R"({})", "站点拒绝了回复"},
      {200, kHTML, R"({"ok":0})", "站点拒绝了回复"},  // valid JSON under an HTML type
      {200, kJSON, R"({"ok":false,"message":"内容过短"})", "内容过短"},
      {200, kJSON, R"({"ok":false})", "站点拒绝了回复"},
      {500, "text/plain", " boom \n", "HTTP 500: boom"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s("bbs_csrf=C");
    s.site.reply("POST", "/reply_edit", k.status, k.type, k.body);
    auto r = s.c->Reply(s.ctx, "12", "hi");
    if (!k.err) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.err);
      EXPECT_EQ(r.error().kind, k.kind);
    }
  }
}

// ---- NewTopic ----

constexpr const char* kNewTopicForm = R"(<html><body>
<form class="ajax-reply-form" action="/topic_submit" method="post">
  <input type="hidden" name="_csrf" value="F">
  <input type="hidden" name="step" value="1">
  <input type="text" name="subject" value="">
  <textarea name="content"></textarea>
  <input type="submit" name="go" value="发布">
</form></body></html>)";

TEST(PostingNewTopic, FormFieldsTargetAndReferer) {
  SiteClient s("bbs_csrf=C");
  s.site.reply("GET", "/topic_edit", 200, kHTML, kNewTopicForm);
  s.site.reply("POST", "/topic_submit", 200, kJSON, R"({"ok":1,"topic_id":"88"})");
  auto id = s.c->NewTopic(s.ctx, " 标题 ", "正文\n", "4");
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(*id, "88");
  auto post = s.find("POST", "/topic_submit");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->files, (Fields{{"step", "1"}, {"_csrf", "F"}, {"subject", " 标题 "}, {"content", "正文\n"},
                                 {"forum_id", "4"}, {"forum", "4"}}));
  EXPECT_EQ(post->header("Referer"), s.base() + "/topic_edit");
  EXPECT_EQ(s.c->csrf, "F");
}

TEST(PostingNewTopic, WithoutAFormPostsDefaultFieldsToThePage) {
  SiteClient s("bbs_csrf=C");
  s.c->cfg.Endpoints.NewTopic = "/new";
  s.site.reply("GET", "/new", 200, kHTML, "<html><body><p>发帖</p></body></html>");
  s.site.reply("POST", "/new", 200, kHTML, "<html><body>done</body></html>");
  auto id = s.c->NewTopic(s.ctx, "t", "b", "");
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(*id, "");
  auto post = s.find("POST", "/new");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->files, (Fields{{"_csrf", "C"}, {"title", "t"}, {"body", "b"}}));
  EXPECT_EQ(post->header("Referer"), s.base() + "/new");
  EXPECT_EQ(s.c->csrf, "C");  // the token used is remembered
}

TEST(PostingNewTopic, TokenOrderAndErrors) {
  struct Case {
    const char* name;
    std::string page;
    std::string cookie, configured;
    std::string want;  // the token sent, or the error
  } cases[] = {
      {"page input first", csrfInputPage("P"), "bbs_csrf=C", "F", "P"},
      {"meta does not count, cookie next", csrfMetaPage("M"), "bbs_csrf=C", "F", "C"},
      {"configured", "<p></p>", "", "F", "F"},
      {"none", csrfMetaPage("M"), "", "", "缺少 CSRF token（cookie 中无 bbs_csrf，发帖页也未找到 _csrf）"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s(k.cookie, k.configured);
    s.site.reply("GET", "/topic_edit", 200, kHTML, k.page);
    s.site.reply("POST", "/topic_edit", 200, kJSON, R"({"ok":1})");
    auto id = s.c->NewTopic(s.ctx, "t", "b", "");
    if (k.want.starts_with("缺少")) {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error().message, k.want);
      EXPECT_EQ(s.count("POST"), 0u);
      continue;
    }
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(s.find("POST", "/topic_edit")->files.at("_csrf"), k.want);
  }

  SiteClient missing("bbs_csrf=C");  // the new-topic page itself is required
  auto id = missing.c->NewTopic(missing.ctx, "t", "b", "");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message, "HTTP 404: not found");

  SiteClient api("bbs_csrf=C", "", true);
  id = api.c->NewTopic(api.ctx, "t", "b", "");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message, "发帖暂不支持 JSON:API 模式，请关闭 api_mode");
  EXPECT_TRUE(api.site.requests().empty());
}

TEST(PostingNewTopic, Answers) {
  struct Case {
    const char* type;
    const char* body;
    const char* want;  // the id, or the error when fails
    bool fails;
  } cases[] = {
      {kJSON, R"({"ok":1,"topic_id":"88"})", "88", false},
      {kJSON, R"({"ok":1,"topic_id":88})", "88", false},
      {kJSON, R"({"ok":true,"topic_id":"9"})", "9", false},
      {kJSON, R"({"ok":1})", "", false},
      {kJSON, R"({"ok":0,"message":"标题太短"})", "标题太短", true},
      {kJSON, R"({"ok":0,"error":"e"})", "e", true},
      // (The front end names the operation: its own text is not repeated.)
      {kJSON, R"({"ok":false})", "站点拒绝了发帖", true},
      {kJSON, R"({"topic_id":"5"})", "站点拒绝了发帖", true},
      {kJSON, R"({"ok":1,"topic_id":1.5})", "", false},  // undecodable, and no link
      {kHTML, R"(<a href="/user/3">me</a><a href="/topic/321?floor=1">新主题</a>)", "321", false},
      {kHTML, "<p>ok</p>", "", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s("bbs_csrf=C");
    s.site.reply("GET", "/topic_edit", 200, kHTML, "<p></p>");
    s.site.reply("POST", "/topic_edit", 200, k.type, k.body);
    auto id = s.c->NewTopic(s.ctx, "t", "b", "");
    if (k.fails) {
      ASSERT_FALSE(id);
      EXPECT_EQ(id.error().message, k.want);
    } else {
      ASSERT_TRUE(id) << id.error().message;
      EXPECT_EQ(*id, k.want);
    }
  }
}

// ---- A stopped post ----

Status statusOf(const Result<std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// Whether a post went out, as the operation's context records it for whoever stops it: a stop
// while the form or token is read posts nothing and leaves the record clear; a stop once the
// site has the post request leaves it set. The stop comes from a probe that the site's route
// arms, so nothing depends on timing; a route that stalls is let go when the site stops.
TEST(PostingStop, TheContextRecordsWhetherThePostWentOut) {
  struct Case {
    const char* name;
    bool api;
    std::string formPath;  // empty: the operation reads no page first
    std::string postPath;
    std::function<Status(Client&, const Context&)> run;
  };
  const std::vector<Case> cases = {
      {"reply", false, "/topic/12", "/reply_edit",
       [](Client& c, const Context& cx) { return c.Reply(cx, "12", "hi"); }},
      {"new topic", false, "/topic_edit", "/topic_submit",
       [](Client& c, const Context& cx) { return statusOf(c.NewTopic(cx, "t", "b", "4")); }},
      {"message", false, "", "/notify/42",
       [](Client& c, const Context& cx) { return statusOf(c.SendMessage(cx, "42", "", "在吗")); }},
      {"API reply", true, "", "/api/posts", [](Client& c, const Context& cx) { return c.Reply(cx, "12", "hi"); }},
  };
  for (const Case& k : cases) {
    for (const bool stopAtForm : {true, false}) {
      if (stopAtForm && k.formPath.empty()) continue;
      SCOPED_TRACE(std::string(k.name) + (stopAtForm ? ", stopped at the form" : ", stopped at the post"));
      auto stop = std::make_shared<std::atomic<bool>>(false);
      SiteClient s("bbs_auth=1374.sig; bbs_csrf=C", "", k.api);
      if (!k.formPath.empty())
        s.site.on("GET", k.formPath, [stop, stopAtForm](const httplib::Request&, httplib::Response& res) {
          if (stopAtForm) *stop = true;
          res.set_content(kNewTopicForm, kHTML);
        });
      s.site.on("POST", k.postPath, [&s, stop](const httplib::Request&, httplib::Response& res) {
        *stop = true;
        s.site.stall(std::chrono::minutes(10));
        res.set_content(R"({"ok":1})", kJSON);
      });
      auto probe = std::make_shared<core::StopProbe>();
      probe->stopRequested = [stop] { return stop->load(); };
      const Context cx = s.ctx.withStopProbe(probe).withPostRecord();
      const Status got = k.run(*s.c, cx);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, "context canceled");
      EXPECT_EQ(s.site.count("POST"), stopAtForm ? 0u : 1u);
      EXPECT_EQ(cx.postStarted(), !stopAtForm);
    }
  }
  // Reads never set the record; a post that the site answers does.
  SiteClient s("bbs_csrf=C");
  s.site.reply("GET", "/topic/12", 200, kHTML, csrfInputPage("P"));
  s.site.reply("POST", "/reply_edit", 200, kJSON, R"({"ok":1})");
  const Context read = s.ctx.withPostRecord();
  ASSERT_TRUE(s.c->Topic(read, "12"));
  EXPECT_FALSE(read.postStarted());
  const Context post = s.ctx.withPostRecord();
  ASSERT_TRUE(s.c->Reply(post, "12", "hi"));
  EXPECT_TRUE(post.postStarted());
}

// A site that takes a post and hangs up without an answer, on a connection that the client
// used just before: the transport never sends the post again (once it went out on a reused
// connection, libcurl would, on a new one), and the error says that the answer never came, so
// that the caller does not report a failure to be posted again. Counted at the server.
TEST(PostingUnanswered, APostIsSentOnceAndReportedAsUnanswered) {
  struct Case {
    const char* name;
    bool api;
    std::string postPath;
    std::function<Status(Client&, const Context&)> run;
  };
  const std::vector<Case> cases = {
      {"reply", false, "/reply_edit", [](Client& c, const Context& cx) { return c.Reply(cx, "12", "hi"); }},
      {"new topic", false, "/topic_submit",
       [](Client& c, const Context& cx) { return statusOf(c.NewTopic(cx, "t", "b", "4")); }},
      {"message", false, "/notify/42",
       [](Client& c, const Context& cx) { return statusOf(c.SendMessage(cx, "42", "", "在吗")); }},
      {"check-in", false, "/daily_checkin", [](Client& c, const Context& cx) { return statusOf(c.Checkin(cx)); }},
      {"API reply", true, "/api/posts", [](Client& c, const Context& cx) { return c.Reply(cx, "12", "hi"); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testing::HangUpSite site;
    ASSERT_TRUE(site.ok());
    site.page("/", kHTML, "<p>首页</p>");
    site.page("/topic/12", kHTML, csrfInputPage("P"));
    site.page("/topic_edit", kHTML, kNewTopicForm);
    site.page("/daily_checkin", kHTML, "<p>点击签到</p>");
    Config cfg;
    cfg.BaseURL = site.url();
    cfg.Cookie = "bbs_auth=1374.sig; bbs_csrf=C";
    cfg.APIMode = k.api;
    cfg.TimeoutSec = 30;
    auto c = New(cfg);
    const Context cx = Context::background().withPostRecord();
    ASSERT_TRUE(c->request(cx, "GET", "/", "", ""));  // a connection to reuse
    const Status got = k.run(*c, cx);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::unanswered) << got.error().message;
    EXPECT_EQ(site.count("POST", k.postPath), 1u);
    EXPECT_EQ(site.count("POST"), 1u);
    EXPECT_TRUE(cx.postStarted());
  }
}

// What reads and what fails before a post goes out keeps its own kind.
TEST(PostingUnanswered, ReadsAndUnsentPostsAreOrdinaryFailures) {
  testing::HangUpSite site;
  ASSERT_TRUE(site.ok());
  Config cfg;
  cfg.BaseURL = site.url();
  cfg.Cookie = "bbs_csrf=C";
  auto c = New(cfg);
  const auto read = c->Topic(Context::background(), "12");  // 404 from this site
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::other);
  cfg.BaseURL = "http://127.0.0.1:1";  // nothing listens: the post never leaves
  const Status unsent = New(cfg)->Reply(Context::background(), "12", "hi");
  ASSERT_FALSE(unsent);
  EXPECT_EQ(unsent.error().kind, ErrorKind::unreachable);
}

// ---- Forums ----

TEST(PostingForums, NewTopicPageThenHomePage) {
  const std::string select = R"(<select name="forum_id"><option value="3">资源分享</option>
    <option value="4" selected>技术交流</option></select>)";
  const std::string links = R"(<a href="/forum/5">求助问答</a>)";
  struct Case {
    const char* name;
    std::string page, home;  // empty home: 404
    std::vector<Forum> want;
    const char* err;
  } cases[] = {
      {"new-topic page", select, links, {{"3", "资源分享", false}, {"4", "技术交流", true}}, nullptr},
      {"home page", "<p></p>", links, {{"5", "求助问答", false}}, nullptr},
      {"none", "<p></p>", "<p></p>", {}, "发帖页面没有可选板块"},
      {"home fails", "<p></p>", "", {}, "发帖页面没有可选板块"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s;
    s.site.reply("GET", "/topic_edit", 200, kHTML, k.page);
    if (!k.home.empty()) s.site.reply("GET", "/", 200, kHTML, k.home);
    auto r = s.c->Forums(s.ctx);
    if (k.err) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.err);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, k.want);
    }
  }
  SiteClient s;
  auto r = s.c->Forums(s.ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "HTTP 404: not found");
}

// ---- Checkin ----

TEST(PostingCheckin, AlreadyDoneNeedsNoPost) {
  SiteClient s("bbs_csrf=C");
  s.site.reply("GET", "/daily_checkin", 200, kHTML, "<p>已经签到 今天已签到</p>");
  auto r = s.c->Checkin(s.ctx);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "今天已签到");
  EXPECT_EQ(s.count("POST"), 0u);
}

TEST(PostingCheckin, TokenOrderFormAndReferer) {
  struct Case {
    const char* name;
    std::string cookie, configured;
    std::string home;   // the home page (empty: 404)
    std::string want;   // empty: the missing-token error
  } cases[] = {
      {"cookie before the home page", "bbs_csrf=C", "F", csrfInputPage("H"), "C"},
      {"configured before the home page", "", "F", csrfInputPage("H"), "F"},
      {"home page input", "", "", csrfInputPage("H"), "H"},
      {"home page meta", "", "", csrfMetaPage("M"), "M"},
      {"nothing", "", "", "<p></p>", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SiteClient s(k.cookie, k.configured);
    s.c->cfg.Endpoints.Checkin = "";  // the default path
    if (!k.home.empty()) s.site.reply("GET", "/", 200, kHTML, k.home);
    s.site.reply("GET", "/daily_checkin", 500, "text/plain", "down");  // a failing status read is no stop
    s.site.reply("POST", "/daily_checkin", 200, kJSON, R"({"ok":1,"message":"签到成功，获得 5 积分"})");
    auto r = s.c->Checkin(s.ctx);
    if (k.want.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, "缺少 CSRF token（cookie 中无 bbs_csrf）");
      EXPECT_EQ(s.count("POST"), 0u);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "签到成功，获得 5 积分");
    auto post = s.find("POST", "/daily_checkin");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->files, (Fields{{"source", "sidebar"}, {"_csrf", k.want}}));
    EXPECT_EQ(post->header("Referer"), s.base() + "/");
  }
}

// A post that needs a token it could not learn because the site could not be reached says so,
// not that the token is missing.
TEST(PostingTokens, AnUnreachableSiteIsTheError) {
  int port = 0;
  {
    quorvan::testing::FakeSite gone;  // a free port, closed again: the connection is refused
    port = gone.port();
  }
  Config cfg;
  cfg.BaseURL = "http://127.0.0.1:" + std::to_string(port);
  cfg.Cookie = "bbs_auth=1374.sig";
  auto c = New(cfg);
  const Context ctx = Context::background();
  const std::vector<std::pair<const char*, std::function<Status()>>> posts = {
      {"check-in", [&]() -> Status {
         auto r = c->Checkin(ctx);
         return r ? Status{} : std::unexpected(r.error());
       }},
      {"reply", [&] { return c->Reply(ctx, "7", "x"); }},
      {"message", [&]() -> Status {
         auto r = c->SendMessage(ctx, "5", "", "x");
         return r ? Status{} : std::unexpected(r.error());
       }},
  };
  for (const auto& [name, post] : posts) {
    SCOPED_TRACE(name);
    const Status st = post();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message.find("CSRF"), std::string::npos) << st.error().message;
    EXPECT_NE(st.error().message.find(std::to_string(port)), std::string::npos) << st.error().message;
  }
}

TEST(PostingCheckin, Answers) {
  struct Case {
    int status;
    const char* type;
    const char* body;
    const char* want;
    bool fails;
  } cases[] = {
      {200, kJSON, R"({"ok":1,"message":"+5"})", "+5", false},
      {200, kJSON, R"({"ok":true,"message":"+5"})", "+5", false},
      {200, kJSON, R"({"ok":1,"message":""})", "签到成功", false},
      {200, kJSON, R"({"ok":1,"note":"今日已签到"})", "今日已签到", false},
      {200, kJSON, R"({"ok":0})", "站点拒绝了签到", true},
      {200, kJSON, R"({"ok":false,"error":"稍后再试"})", "稍后再试", true},
      {200, kJSON, R"({"message":"未登录"})", "未登录", true},
      {200, kHTML, "<div>已经签到</div>", "已经签到", false},
      {200, kHTML, "<div>谢谢</div>", "签到成功", false},
      {403, kHTML, "forbidden", "HTTP 403: forbidden", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    SiteClient s("bbs_csrf=C");
    s.c->cfg.Endpoints.Checkin = "/sign";
    s.site.reply("GET", "/sign", 200, kHTML, "<p>点击签到</p>");
    s.site.reply("POST", "/sign", k.status, k.type, k.body);
    auto r = s.c->Checkin(s.ctx);
    if (k.fails) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, k.want);
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, k.want);
    }
  }
}

}  // namespace
}  // namespace quorvan::client
