// JSON from outside: nesting limits and invalid UTF-8, before the library sees the text.
#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"

namespace quorvan::core {
namespace {

std::string nested(int depth, char open, char close, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), open) + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), close);
}

TEST(JSONText, Shape) {
  struct Case {
    std::string text;
    JSONShape want;
  } cases[] = {
      {R"({"a":[1,2,{"b":null}]})", JSONShape::valid},
      {" \n[true] \t", JSONShape::valid},
      {"\"x\"", JSONShape::valid},
      {"<html>[[[[</html>", JSONShape::invalid},
      {"", JSONShape::invalid},
      {"[1,", JSONShape::invalid},
      {nested(kMaxJSONDepth, '[', ']'), JSONShape::valid},
      {nested(kMaxJSONDepth + 1, '[', ']'), JSONShape::tooDeep},
      {std::string(1 << 20, '['), JSONShape::tooDeep},
      // brackets inside strings do not count, escaped quotes do not end them
      {"[\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"]", JSONShape::valid},
      {"\"\xff\"", JSONShape::valid},  // read as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(jsonShape(c.text), c.want) << c.text.substr(0, 80);
}

TEST(JSONText, ParseRefusesDeepNestingQuickly) {
  for (const std::string& text : {std::string(8 << 20, '['), nested(100000, '{', '}', "")}) {
    auto j = parseJSON(text);
    ASSERT_FALSE(j);
    EXPECT_EQ(j.error().message, "JSON 嵌套过深（超过 128 层）");
  }
  // Objects and arrays mixed, one level too deep.
  std::string mixed;
  for (int i = 0; i <= kMaxJSONDepth; ++i) mixed += i % 2 ? "[" : "{\"k\":";
  EXPECT_FALSE(parseJSON(mixed));
  EXPECT_TRUE(parseJSON(nested(kMaxJSONDepth, '[', ']', "1")));
}

TEST(JSONText, InvalidUTF8BecomesReplacementCharacters) {
  // A cut-short sequence, a lone continuation byte, an overlong form, a surrogate: each bad
  // byte is one U+FFFD, valid neighbours stay.
  auto j = parseJSON("{\"t\":\"a\xe4\xb8-\x80-\xc0\xaf-\xed\xa0\x80-中\"}");
  ASSERT_TRUE(j) << j.error().message;
  EXPECT_EQ((*j)["t"], "a\uFFFD\uFFFD-\uFFFD-\uFFFD\uFFFD-\uFFFD\uFFFD\uFFFD-中");
  auto o = parseJSON<nlohmann::ordered_json>("{\"k\xff\":1}");
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->contains("k\uFFFD"));
}

TEST(JSONText, SyntaxErrorsKeepTheParserMessage) {
  auto j = parseJSON("{\"a\":}");
  ASSERT_FALSE(j);
  EXPECT_TRUE(j.error().message.starts_with("syntax error") || j.error().message.starts_with("parse error"))
      << j.error().message;
  EXPECT_EQ(j.error().message.find("[json.exception"), std::string::npos);
}

}  // namespace
}  // namespace quorvan::core
