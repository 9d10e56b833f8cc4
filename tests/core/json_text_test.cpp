// JSON from outside: nesting limits and invalid UTF-8, before the library sees the text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/json_text.h"

namespace quorvan::core {
namespace {

std::string nested(int depth, char open, char close, std::string_view inner = "") {
  return std::string(static_cast<std::size_t>(depth), open) + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), close);
}

// A document of exactly n values: an array of n - 1 zeros.
std::string elements(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 1; i < n; ++i) s += i > 1 ? ",0" : "0";
  return s + "]";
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
      {std::string(2 << 20, ','), JSONShape::invalid},  // not even one value
      {"[" + std::string(kMaxJSONElements + 1, ',') + "]", JSONShape::tooLarge},  // plainly too many
      // Counted exactly by the parser, and not read to its end.
      {elements(kMaxJSONElements + 1) + "garbage", JSONShape::tooLarge},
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

TEST(JSONText, ParseRefusesMoreValuesThanAnyRealDocument) {
  // The floods of the body limit: refused before the parser sees them.
  const auto flood = [](std::string head, const std::string& item, const std::string& tail) {
    while (head.size() < (8u << 20)) head += item;
    head.pop_back();
    return head + tail;
  };
  for (const std::string& text : {flood(R"({"data":[],"included":[)", "{},", "]}"), flood("[", "{},", "]"),
                                  flood("[", "0,", "]"), flood("{", R"("":0,)", "}")}) {
    const auto read = readJSON(text);
    EXPECT_FALSE(read.doc);
    EXPECT_EQ(read.failure, JSONFailure::tooLarge);
    EXPECT_EQ(read.error.message, "JSON 数据过多（超过 250000 个值）");
  }
  // The edge of a budget, each value counted, keys too: what the first look cannot tell, the
  // parser's count does.
  constexpr std::size_t kBudget = 1000;
  const auto member = [](std::size_t values) { return "{" + elements(values - 2).replace(0, 1, "\"k\":[") + "}"; };
  struct Case {
    std::string name, text;
    bool refused;
  } cases[] = {
      {"at the budget", elements(kBudget), false},
      {"one past it", elements(kBudget + 1), true},
      {"members at the budget", member(kBudget), false},
      {"members one past it", member(kBudget + 1), true},
      {"objects one past it", "[{},{},{}" + elements(kBudget - 2).replace(0, 1, ","), true},
      {"plainly past it", elements(2 * kBudget), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = readJSON(c.text, nullptr, kBudget);
    ASSERT_EQ(read.doc.has_value(), !c.refused) << read.error.message;
    EXPECT_EQ(read.failure, c.refused ? JSONFailure::tooLarge : JSONFailure::none);
    if (c.refused) {
      EXPECT_EQ(read.error.message, "JSON 数据过多（超过 1000 个值）");
    }
  }
}

// A probe that says whether to stop, counting the times it was asked.
struct Probe {
  bool stop = false;
  std::shared_ptr<int> asked = std::make_shared<int>(0);
  std::shared_ptr<const StopProbe> make() const {
    auto p = std::make_shared<StopProbe>();
    p->stopRequested = [stop = stop, asked = asked] {
      ++*asked;
      return stop;
    };
    return p;
  }
};

TEST(JSONText, AStopEndsTheParse) {
  const std::string text = elements(100'000);
  const Probe stopping{true};
  const Context stopped = Context::background().withStopProbe(stopping.make());
  const auto read = readJSON(text, &stopped);
  EXPECT_FALSE(read.doc);
  EXPECT_EQ(read.failure, JSONFailure::stopped);
  EXPECT_EQ(read.error.message, "context canceled");
  EXPECT_TRUE(stopped.cancelled());
  EXPECT_EQ(*stopping.asked, 1);  // the parse ended at the first look

  // A probe that does not ask to stop is asked as the parse goes, which reads it all.
  const Probe typing{false};
  const Context going = Context::background().withStopProbe(typing.make());
  const auto whole = parseJSON(text, &going);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 99'999u);
  EXPECT_GT(*typing.asked, 1);
  EXPECT_FALSE(going.cancelled());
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
