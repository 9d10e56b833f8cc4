/*
 * Checks the readers that take form data out of a page: the CSRF token, the login test, the first
 * topic id and the reply form. Each reader gets the raw page as a string; whole pages come from
 * fixtures and single rules from inline tables. The token and id readers report "nothing found" as
 * an empty string, while parseReplyForm returns either a form or an error with a message, so its
 * result is tested before it is read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "parse/readers.h"
#include "support/files.h"

namespace quorvan::parse {
namespace {

TEST(FormsCSRF, Token) {
  // Meta tags are tried before scripts, so "M" beats "S". Their names match in any letter case,
  // even with the Kelvin sign for k, and the value keeps its spaces. In scripts the quoted text
  // after the marker's next "=" is taken; CSRF_TOKEN accepts single quotes only. An empty
  // candidate gives way to the next, as in csrf_token = "" followed by csrfToken = "next".
  struct Case {
    const char* page;
    const char* want;
  } cases[] = {
      {"<meta name=\"csrf-token\" content=\"\"><meta name=\"_csrf\" content=\"B\">", "B"},
      {"<meta name=\"CSRF-Token\" content=\"C\">", "C"},
      {"<meta name=\"csrf_token\" content=\"  spaced \">", "  spaced "},
      {"<meta name=\"csrf-to\u212Aen\" content=\"K\">", "K"},
      {"<meta name=\"xsrf\" content=\"X\">", ""},
      {"<meta name=\"csrf\" content=\"M\"><script>csrf_token = \"S\"</script>", "M"},
      {"<script>var csrf_token =\n  \"abc\";</script>", "abc"},
      // No "=" after the marker's colon: the next "=" in the page is taken, quote and all.
      {"<script>o = {csrf_token: 1}</script><a href=\"/x\" title=\"t\">", "/x"},
      {"<script>csrf_token = \"\"; csrfToken = \"next\"</script>", "next"},
      {"<script>CSRF_TOKEN = 'single'</script>", "single"},
      {"<script>CSRF_TOKEN = \"double\"</script>", ""},
      {"<script>my_token_value = \"w\"</script>", "w"},
      {"<script>csrf_token = \"unterminated</script>", ""},
      {"no token here", ""},
      // A token with a line break or NUL would add header lines: passed over like an empty one.
      {"<meta name=\"csrf\" content=\"a&#13;&#10;X-Evil: 1\"><meta name=\"_csrf\" content=\"ok\">", "ok"},
      {"<meta name=\"csrf\" content=\"a&#13;b\">", ""},
      {"<script>csrf_token = \"a\r\nX-Evil: 1\"; csrfToken = \"next\"</script>", "next"},
      {"<script>CSRF_TOKEN = 'a\nb'</script>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCSRFToken(c.page), c.want) << c.page;
  EXPECT_EQ(parseCSRFToken(testing::readFixture("topic_page.html")), "tok-meta-1");
  EXPECT_EQ(parseCSRFToken(testing::readFixture("new_topic_page.html")), "script-token-1");
}

TEST(FormsCSRF, Input) {
  EXPECT_EQ(extractCSRFInput(testing::readFixture("new_topic_page.html")), "form&token");
  // Unlike the meta names, the input's name must match by exact case, and an input without a value
  // yields nothing.
  EXPECT_EQ(extractCSRFInput("<input name=\"_CSRF\" value=\"x\"><input name=_csrf>"), "");
  // Only input elements count, so the div is passed over. The value is decoded twice: the parser
  // turns &amp;lt; into &lt;, and the second pass turns that into <.
  EXPECT_EQ(extractCSRFInput("<div name=_csrf value=d></div><input name=_csrf value=\"&amp;lt;\">"), "<");
  // Line breaks, raw or as references (decoded once or twice), refuse the token.
  EXPECT_EQ(extractCSRFInput("<input name=_csrf value=\"a&#10;X-Evil: 1\"><input name=_csrf value=ok>"), "ok");
  // The line break appears only after the second decoding (&amp;#13; to &#13; to a carriage
  // return), so the check for it has to come last.
  EXPECT_EQ(extractCSRFInput("<input name=_csrf value=\"a&amp;#13;b\">"), "");
  EXPECT_EQ(extractCSRFInput("<input name=_csrf value=\"a\rb\">"), "");
}

TEST(FormsLogin, PageWithAPasswordFormField) {
  // What decides is an input of type password, in any letter case, inside a form. A field merely
  // named password, or a login prompt in the text, does not.
  struct Case {
    const char* page;
    bool want;
  } cases[] = {
      {"<form action=/login><input name=u><input type=password name=p></form>", true},
      {"<form><div><input type=\"PassWord\"></div></form>", true},
      {"<form action=/search><input name=q></form><input type=password>", false},
      {"<form><input type=text name=password></form>", false},
      {"<p>请登录</p>", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoginPage(c.page), c.want) << c.page;
}

TEST(FormsTopicID, FirstTopicLink) {
  // Only a elements count, not link. The id runs from /topic/ up to "#", "?" or "&", so a slash
  // stays in it ("123/edit"), and a link with an empty id gives way to the next.
  struct Case {
    const char* page;
    const char* want;
  } cases[] = {
      {"<a href=\"/topic/123#reply\">", "123"},
      {"<a href=\"/topic/?x=1\">a</a><a href=\"/topic/456\">b</a>", "456"},
      {"<a href=\"/topic/123/edit\">", "123/edit"},
      {"<a href=\"https://x.org/forum/1/topic/9&x\">", "9"},
      {"<link href=\"/topic/1\"><a href=\"/user/2\">", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extractTopicID(c.page), c.want) << c.page;
}

TEST(FormsReply, NewTopicPage) {
  const auto form = parseReplyForm(testing::readFixture("new_topic_page.html"));
  ASSERT_TRUE(form.has_value()) << form.error().message;
  EXPECT_EQ(form->action, "/topic_edit?from=web&v=2");
  EXPECT_EQ(form->contentField, "content");
  const std::map<std::string, std::string> want = {
      {"_csrf", "form&token"}, {"draft_id", ""},   {"forum_id", "12"}, {"visibility", ""},
      {"title", "默认 <标题>"}, {"notify", "1"},    {"kind", "ask"},    {"untyped", "u"},
      {"content", "第一行 第二行"}, {"signature", "sig"},
  };
  // The whole map is compared, so a field too many fails just like a missing one.
  EXPECT_EQ(form->fields, want);
}

TEST(FormsReply, ChoiceAndFields) {
  // A form of class ajax-reply-form wins over an earlier one; without it, a form with a textarea
  // is taken. The content field is the first named textarea, else an input with a known name,
  // where body beats reply. When a name repeats, the later control overwrites the earlier: c ends
  // as "late". In a select the last selected option counts, but one with an empty value is passed
  // over, so s becomes "a". Image and plain buttons and nameless controls are left out, and a
  // named submit is kept.
  struct Case {
    const char* page;
    const char* action;
    const char* contentField;
    std::map<std::string, std::string> fields;
  } cases[] = {
      {"<form action=/first><textarea name=t></textarea></form>"
       "<form class=ajax-reply-form action=/second><textarea name=u>x</textarea></form>",
       "/second", "u", {{"u", "x"}}},
      {"<form class=ajax-reply-form action=/r><input name=reply><input name=body></form>", "/r", "body",
       {{"reply", ""}, {"body", ""}}},
      {"<form action=/r><textarea></textarea><input name=message value=m></form>", "/r", "message",
       {{"message", "m"}}},
      {"<form class=ajax-reply-form action=/r><input name=content value=c><textarea name=msg>t</textarea>"
       "<textarea name=other>o</textarea></form>",
       "/r", "msg", {{"content", "c"}, {"msg", "t"}, {"other", "o"}}},
      {"<form class=ajax-reply-form action=\" /r \"><textarea name=c></textarea>"
       "<select name=s><option value=\"\">-</option><option value=a>A</option><option value=\"\" selected>n</option>"
       "</select><select><option value=v selected></select><input name=c value=late></form>",
       " /r ", "c", {{"c", "late"}, {"s", "a"}}},
      {"<form class=ajax-reply-form action=/r><textarea name=c></textarea><select name=s>"
       "<option value=1 selected><option value=2 selected></select><input type=image name=i>"
       "<input type=button name=b><input type=Submit name=cap value=v></form>",
       "/r", "c", {{"c", ""}, {"s", "2"}, {"cap", "v"}}},
  };
  for (const auto& c : cases) {
    const auto form = parseReplyForm(c.page);
    ASSERT_TRUE(form.has_value()) << c.page << ": " << form.error().message;
    // The action comes back as written, spaces included; trimming is left to the caller.
    EXPECT_EQ(form->action, c.action) << c.page;
    EXPECT_EQ(form->contentField, c.contentField) << c.page;
    EXPECT_EQ(form->fields, c.fields) << c.page;
  }
}

TEST(FormsReply, Errors) {
  // The checks run in a fixed order: form, action, content field. The fourth page lacks both an
  // action value and a content field, yet reports the action, and an empty action counts as
  // missing. A submit button named content is not a content field.
  struct Case {
    const char* page;
    const char* message;
  } cases[] = {
      {"<p>no form</p>", "未找到回复表单"},
      {"<form action=/a><input name=content></form>", "未找到回复表单"},
      {"<form class=ajax-reply-form><input name=content></form>", "回复表单缺少 action"},
      {"<form class=ajax-reply-form action><input name=x></form>", "回复表单缺少 action"},
      {"<form class=ajax-reply-form action=/r><input name=title></form>", "回复表单缺少正文输入框"},
      {"<form action=/r><textarea></textarea><input type=submit name=content></form>", "回复表单缺少正文输入框"},
  };
  for (const auto& c : cases) {
    const auto form = parseReplyForm(c.page);
    ASSERT_FALSE(form.has_value()) << c.page;
    EXPECT_EQ(form.error().message, c.message) << c.page;
  }
}

}  // namespace
}  // namespace quorvan::parse
