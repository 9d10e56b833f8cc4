#include <gtest/gtest.h>

#include "client/post_answer.h"
#include "client/user_pages.h"
#include "core/utf8text.h"

namespace quorvan::client {
namespace {

TEST(PostAnswer, DecodeTable) {
  struct Case {
    const char* body;
    const char* contentType;
    answerForm form;
    bool decodes;
    std::int64_t ok;
    const char* message;
    const char* topicID;
    const char* tip;
  } cases[] = {
      {R"({"ok":0,"message":"太快了"})", "application/json", answerForm::plain, true, 0, "太快了", "", ""},
      {R"({"ok":1})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":7})", "", answerForm::plain, true, 7, "", "", ""},
      {R"({})", "", answerForm::plain, true, 0, "", "", ""},
      {R"(null)", "", answerForm::plain, true, 0, "", "", ""},
      {R"({"ok":null})", "", answerForm::plain, true, 0, "", "", ""},
      {R"({"ok":true})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":false,"message":"不行"})", "", answerForm::plain, true, 0, "不行", "", ""},
      {R"({"OK":1,"Message":"好"})", "", answerForm::plain, true, 1, "好", "", ""},
      {R"({"ok":"1"})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":"0","message":"过期"})", "", answerForm::plain, true, 0, "过期", "", ""},
      {R"({"ok":" -2 "})", "", answerForm::plain, true, -2, "", "", ""},
      {R"({"ok":"0.0"})", "", answerForm::plain, true, 0, "", "", ""},
      {R"({"ok":"1e3"})", "", answerForm::plain, true, 1000, "", "", ""},
      {R"({"ok":"0.5"})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":"1e999"})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":"yes"})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":""})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":"nan"})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":"1x"})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":1.0})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":1e0})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":18446744073709551615})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":1,"message":5})", "", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":1,"error":{}})", "", answerForm::plain, false, 0, "", "", ""},
      {R"([{"ok":1}])", "", answerForm::plain, false, 0, "", "", ""},
      {R"("ok")", "", answerForm::plain, false, 0, "", "", ""},
      {"<html>ok</html>", "application/json", answerForm::plain, false, 0, "", "", ""},
      {R"({"ok":1})", "text/html", answerForm::plain, true, 1, "", "", ""},  // valid JSON body
      {R"({"ok":1,"topic_id":[1]})", "", answerForm::plain, true, 1, "", "", ""},
      {R"({"ok":1,"topic_id":[1]})", "", answerForm::newTopic, false, 0, "", "", ""},
      {R"({"ok":1,"topic_id":"88"})", "", answerForm::newTopic, true, 1, "", "88", ""},
      {R"({"ok":1,"topic_id":123})", "", answerForm::newTopic, true, 1, "", "123", ""},
      {R"({"ok":1,"topic_id":12.5})", "", answerForm::newTopic, false, 0, "", "", ""},
      {R"({"ok":1,"tip":"提示"})", "", answerForm::message, true, 1, "", "", "提示"},
      {R"({"ok":1,"tip":1})", "", answerForm::message, false, 0, "", "", ""},
      {R"({"ok":1,"tip":1})", "", answerForm::plain, true, 1, "", "", ""},
  };
  for (const auto& c : cases) {
    const auto read = readPostAnswer(Answer{c.body, c.contentType, ""}, c.form);
    ASSERT_TRUE(read) << c.body;
    const std::optional<postAnswer>& p = *read;
    ASSERT_EQ(p.has_value(), c.decodes) << c.body;
    if (!p) continue;
    EXPECT_EQ(p->ok, c.ok) << c.body;
    EXPECT_EQ(p->message, c.message) << c.body;
    EXPECT_EQ(p->topicID, c.topicID) << c.body;
    EXPECT_EQ(p->tip, c.tip) << c.body;
  }
}

TEST(PostAnswer, RefusalText) {
  postAnswer p;
  EXPECT_EQ(refusalText(p, "f"), "f");
  p.error = "e";
  EXPECT_EQ(refusalText(p, "f"), "e");
  p.message = "m";
  EXPECT_EQ(refusalText(p, "f"), "m");
}

TEST(UserPages, TrimSpaceAndTabLabels) {
  EXPECT_EQ(core::trimSpace(" \t12\n"), "12");
  EXPECT_EQ(core::trimSpace("\u3000你好\u00a0\u2003"), "你好");
  EXPECT_EQ(core::trimSpace("\u3000 \u3000"), "");
  EXPECT_EQ(core::trimSpace("a b"), "a b");
  EXPECT_EQ(core::trimSpace("\xff "), "\xff");
  EXPECT_EQ(activityTabLabel("topics"), "主题");
  EXPECT_EQ(activityTabLabel("replies"), "回帖");
  EXPECT_EQ(activityTabLabel("favorites"), "收藏");
  EXPECT_EQ(activityTabLabel("notifications"), "通知");
  EXPECT_EQ(activityTabLabel("Topics"), "通知");
}

}  // namespace
}  // namespace quorvan::client
