/*
 * Decodes JSON values into records and encodes records back, checking above all how strict the
 * reading is. The text is parsed by nlohmann::json first, and a decoder then turns the value into
 * a record or an error. Keys match in any case, null and absent members leave the zero value, and
 * a known member of the wrong type fails the whole record. Encoding is checked mostly by decoding
 * its result and comparing with the record it came from.
 */
#include "core/records_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvan::core {
namespace {

using nlohmann::json;

struct DecodeCase {
  const char* name;
  const char* doc;
  bool ok;
};

TEST(RecordDecode, TopicRules) {
  // 12.0 and 1e3 are whole in value, but the parser stores them as floating point, which is
  // refused. 9223372036854775808 fits the parser's unsigned type and is one more than int64 holds.
  // The texts must be valid JSON, since json::parse throws otherwise.
  const DecodeCase cases[] = {
      {"plain", R"({"id":"7","replies":3,"pinned":true})", true},
      {"quoted number", R"({"id":"7","replies":"3"})", false},
      {"fraction", R"({"replies":12.0})", false},
      {"exponent", R"({"replies":1e3})", false},
      {"too large", R"({"views":9223372036854775808})", false},
      {"number for bool", R"({"pinned":1})", false},
      {"string for bool", R"({"pinned":"true"})", false},
      {"number for text", R"({"id":7})", false},
      {"time without offset", R"({"updated_at":"2024-03-05T06:07:08"})", false},
      {"empty time", R"({"updated_at":""})", false},
      {"number for time", R"({"updated_at":1709618828})", false},
      {"nulls", R"({"id":null,"replies":null,"pinned":null,"updated_at":null})", true},
      {"unknown keys", R"({"extra":[1,2],"other":{"x":1}})", true},
      {"null document", "null", true},
      {"array document", "[]", false},
      {"string document", R"("x")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decodeTopic(json::parse(c.doc));
    EXPECT_EQ(r.has_value(), c.ok);
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
    }
  }
}

TEST(RecordDecode, CapitalisedKeysMatch) {
  auto lower = decodeTopic(json::parse(
      R"({"id":"9","title":"标题","author_id":"3","replies":4,"views":5,"pinned":true,"updated_at":"2024-03-05T14:07:08+08:00"})"));
  auto upper = decodeTopic(json::parse(
      R"({"ID":"9","Title":"标题","AUTHOR_ID":"3","Replies":4,"VIEWS":5,"Pinned":true,"Updated_At":"2024-03-05T14:07:08+08:00"})"));
  ASSERT_TRUE(lower && upper);
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(upper->ID, "9");
  EXPECT_EQ(upper->Title, "标题");
  EXPECT_EQ(upper->Replies, 4);
  EXPECT_TRUE(upper->Pinned);
}

TEST(RecordDecode, OffsetIsKept) {
  auto p = decodePost(json::parse(R"({"floor":2,"created_at":"2024-03-05T14:07:08.5+08:00"})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Floor, 2);
  // The offset is 8 * 3600 = 28800 seconds, while sec counts in UTC: 14:07:08 less eight hours is
  // 06:07:08. The fraction .5 becomes 500000000 nanoseconds.
  EXPECT_EQ(p->CreatedAt.offset, 8 * 3600);
  EXPECT_EQ(p->CreatedAt.sec, 1709618828);
  EXPECT_EQ(p->CreatedAt.nsec, 500000000);
  EXPECT_EQ(formatRFC3339(p->CreatedAt), "2024-03-05T14:07:08.5+08:00");
}

TEST(RecordDecode, AbsentAndNullGiveZeroValues) {
  auto m = decodeMessage(json::parse(R"({"id":"1","unread":null,"created_at":null})"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->ID, "1");
  EXPECT_FALSE(m->Unread);
  EXPECT_TRUE(m->CreatedAt.isZero());
  EXPECT_TRUE(m->From.empty());
}

// The parser keeps negative integers in a signed type and the others in an unsigned one, so a
// decoder has to accept both.
TEST(RecordDecode, NegativeIntegersAreIntegers) {
  auto a = decodeActivityItem(json::parse(R"({"floor":-3,"read":false})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Floor, -3);
}

TEST(RecordDecode, ListsFailOnOneBadElement) {
  auto ok = decodeList<Forum>(json::parse(R"([{"id":"1","name":"站务","selected":true},{"ID":"2"}])"), decodeForum);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_TRUE((*ok)[0].Selected);
  EXPECT_EQ((*ok)[1].ID, "2");
  EXPECT_FALSE(decodeList<Forum>(json::parse(R"([{"id":"1"},{"selected":"yes"}])"), decodeForum));
  // A single object is not taken for a list of one.
  EXPECT_FALSE(decodeList<Forum>(json::parse(R"({"id":"1"})"), decodeForum));
}

TEST(RecordDecode, MemberCIFindsAnyCase) {
  // The document is a named value because memberCI returns a pointer into it, which is used in the
  // lines below.
  const json doc = json::parse(R"({"Topics":[{"id":"1"}],"other":1})");
  const json* topics = memberCI(doc, "topics");
  ASSERT_NE(topics, nullptr);
  EXPECT_TRUE(topics->is_array());
  EXPECT_EQ(memberCI(doc, "posts"), nullptr);
  EXPECT_EQ(memberCI(json::parse("[1]"), "topics"), nullptr);
  // The Kelvin sign folds to "k" as the decoder's key matching has it.
  EXPECT_NE(memberCI(json::parse("{\"\xE2\x84\xAAind\":1}"), "kind"), nullptr);
}

TEST(RecordEncode, RoundTripsEveryRecord) {
  auto when = parseRFC3339("2024-03-05T14:07:08+08:00");
  ASSERT_TRUE(when);
  // Values are given by position, so the order of the fields in each record matters here.
  // Neighbouring texts differ, which lets a value decoded into the wrong field show.
  const Topic t{"1", "题", "甲", "2", "站务", 3, 4, true, "/topic/1", *when};
  const Post p{"5", "1", "乙", "6", 2, "正文\n第二段", "/topic/1?floor=2", *when};
  const Forum f{"8", "灌水", true};
  const Message m{"9", "丙", "10", "你好", "引用", true, "昨天", *when};
  const Notification n{"11", "回复", "有人回复了你", "/topic/1?floor=2", false, *when};
  // The time is left unset: it is written as the first moment of year one and must come back as
  // the zero Time.
  const ActivityItem a{"12", "收藏", "题", "摘要", "/topic/1", "1", 0, true, Time{}};
  EXPECT_EQ(decodeTopic(toJSON(t)).value(), t);
  EXPECT_EQ(decodePost(toJSON(p)).value(), p);
  EXPECT_EQ(decodeForum(toJSON(f)).value(), f);
  EXPECT_EQ(decodeMessage(toJSON(m)).value(), m);
  EXPECT_EQ(decodeNotification(toJSON(n)).value(), n);
  EXPECT_EQ(decodeActivityItem(toJSON(a)).value(), a);

  const json j = toJSON(t);
  EXPECT_EQ(j.size(), 10u);
  EXPECT_EQ(j.at("updated_at"), "2024-03-05T14:07:08+08:00");
  EXPECT_EQ(j.at("author_id"), "2");
  EXPECT_EQ(toJSON(a).at("created_at"), "0001-01-01T00:00:00Z");
}

}  // namespace
}  // namespace quorvan::core
