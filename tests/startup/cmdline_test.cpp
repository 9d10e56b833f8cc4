/*
 * Checks command-line handling in its order of use: declareOptions builds a FlagSet with the
 * defaults, parseFlags fills it from the arguments, and optionsFrom reads the Options out of it.
 * Parsing changes the set, so each case declares a new one. The help text from flagUsage and the
 * escaping done by quoteText are compared as exact strings.
 */
#include "startup/cmdline.h"

#include <gtest/gtest.h>

#include "startup/startup.h"

namespace quorvan::startup {
namespace {

// The error is compared in every row, so an ok or help row expects an empty one. The rest holds
// the arguments left over after the flags and is compared only when the outcome is ok.
struct ParseCase {
  std::vector<std::string> args;
  ParseOutcome outcome;
  Options want;  // checked when the outcome is ok
  std::string error = "";
  std::vector<std::string> rest = {};
};

// One dash or two mean the same, and a value is split off at the first "=", so -cookie=a=1 gives
// a=1. A text flag takes the next word whatever it looks like, while a switch takes a value only
// after "=": "-demo false" turns demo on and leaves "false" over. Parsing stops at the first word
// that is not a flag; "-" stays in the rest, "--" does not.
TEST(Cmdline, GoFlagRules) {
  // The options when no flag is given. The path must match the default passed to declareOptions in
  // the loop.
  const Options none{"/d/config.json", "", false, false};
  const ParseCase cases[] = {
      {{}, ParseOutcome::ok, none},
      {{"-config", "x.json"}, ParseOutcome::ok, {"x.json", "", false, false}},
      {{"--config=x.json"}, ParseOutcome::ok, {"x.json", "", false, false}},
      {{"-config="}, ParseOutcome::ok, {"", "", false, false}},
      {{"--cookie", "a=1; b=2"}, ParseOutcome::ok, {"/d/config.json", "a=1; b=2", false, false}},
      {{"-cookie=a=1"}, ParseOutcome::ok, {"/d/config.json", "a=1", false, false}},
      {{"-cookie", "-demo"}, ParseOutcome::ok, {"/d/config.json", "-demo", false, false}},
      {{"-demo", "--api"}, ParseOutcome::ok, {"/d/config.json", "", true, true}},
      {{"-demo=false"}, ParseOutcome::ok, none},
      {{"-demo=true", "-demo=0"}, ParseOutcome::ok, none},
      {{"-api=T"}, ParseOutcome::ok, {"/d/config.json", "", false, true}},
      {{"--offline", "-api"}, ParseOutcome::ok, {"/d/config.json", "", false, true, true}},
      {{"-demo", "false"}, ParseOutcome::ok, {"/d/config.json", "", true, false}, "", {"false"}},
      {{"x", "-demo"}, ParseOutcome::ok, none, "", {"x", "-demo"}},
      {{"--", "-demo"}, ParseOutcome::ok, none, "", {"-demo"}},
      {{"-", "-demo"}, ParseOutcome::ok, none, "", {"-", "-demo"}},
      {{"-h"}, ParseOutcome::help, none},
      {{"-help"}, ParseOutcome::help, none},
      {{"--help"}, ParseOutcome::help, none},
      {{"-demo", "--h"}, ParseOutcome::help, none},
      {{"--bogus"}, ParseOutcome::bad, none, "flag provided but not defined: -bogus"},
      {{"-config"}, ParseOutcome::bad, none, "flag needs an argument: -config"},
      {{"-demo=maybe"}, ParseOutcome::bad, none, "invalid boolean value \"maybe\" for -demo: parse error"},
      {{"-demo="}, ParseOutcome::bad, none, "invalid boolean value \"\" for -demo: parse error"},
      {{"---demo"}, ParseOutcome::bad, none, "bad flag syntax: ---demo"},
      {{"-=x"}, ParseOutcome::bad, none, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    FlagSet set = declareOptions("quorvan", "/d/config.json");
    const ParseResult r = parseFlags(set, c.args);
    ASSERT_EQ(r.outcome, c.outcome) << r.error;
    EXPECT_EQ(r.error, c.error);
    // After help or bad the options are left unchecked: in "-demo --h" a switch comes before the
    // help flag, yet the row's want is plain none.
    if (c.outcome != ParseOutcome::ok) continue;
    const Options o = optionsFrom(set);
    EXPECT_EQ(o.config, c.want.config);
    EXPECT_EQ(o.cookie, c.want.cookie);
    EXPECT_EQ(o.demo, c.want.demo);
    EXPECT_EQ(o.api, c.want.api);
    EXPECT_EQ(o.offline, c.want.offline);
    EXPECT_EQ(r.rest, c.rest);
  }
}

// A default is printed only when it is not empty, so -config shows its path and -cookie shows
// none. The whole text is compared, so a new option has to be added here in its sorted place.
TEST(Cmdline, UsageListsOptionsSortedWithDefaults) {
  const FlagSet set = declareOptions("quorvan", "/opt/q/config.json");
  EXPECT_EQ(flagUsage(set),
            "Usage of quorvan:\n"
            "  -api\n    \t使用 Flarum JSON:API 而非 HTML 解析\n"
            "  -config string\n    \t配置文件路径 (default \"/opt/q/config.json\")\n"
            "  -cookie string\n    \t覆盖配置中的 Cookie，例如 cf_clearance=...; session=...\n"
            "  -demo\n    \t使用本地演示数据，不访问站点\n"
            "  -offline\n    \t离线模式：只读取本地存储，不访问站点\n"
            "  -version\n    \t显示版本号并退出\n");
}

// Added as v and then name, but printed the other way round, because the list is sorted. A
// one-letter switch keeps its help on the same line, and each line of a longer help text gets the
// same indent.
TEST(Cmdline, UsageShortSwitchAndMultilineHelp) {
  FlagSet set{"p", {}};
  addSwitchFlag(set, "v", "verbose");
  addTextFlag(set, "name", "", "first\nsecond");
  EXPECT_EQ(flagUsage(set), "Usage of p:\n  -name string\n    \tfirst\n    \tsecond\n  -v\tverbose\n");
}

// Printable UTF-8 stays as it is. A byte that is not valid UTF-8 is written as \xff, while C2 85
// decodes to the control character U+0085 and is written by its code point.
TEST(Cmdline, QuoteText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a b/配置.json", "\"/a b/配置.json\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {"\t\n\x01\x7f", "\"\\t\\n\\x01\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"\xC2\x85", "\"\\u0085\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoteText(in), want);
}

}  // namespace
}  // namespace quorvan::startup
