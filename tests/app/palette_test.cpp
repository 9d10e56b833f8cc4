// The palettes: which one the settings choose, their contrast in xterm's default colours, and
// every view drawn without colours or in the light palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/palette.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "frame_rows.h"

namespace quorvan::app {
namespace {

using testing::FakeTerminal;
using testing::postRec;
using testing::testApp;
using testing::topicRec;

// The parameters of every SGR sequence in a text ("1", "36", "38;5;240", "" for ESC [ m).
std::vector<std::string> sgrParams(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = s.find("\x1b["); i != std::string_view::npos; i = s.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
    if (j < s.size() && s[j] == 'm') out.emplace_back(s.substr(i + 2, j - i - 2));
  }
  return out;
}

// The parameters of all the SGR sequences of a text as one list ("1;36" for bold and cyan).
std::string allParams(std::string_view s) {
  std::string out;
  for (const std::string& p : sgrParams(s)) out += (out.empty() ? "" : ";") + p;
  return out;
}

using RGB = std::array<int, 3>;

// The foreground colour an SGR sequence sets in xterm's default palette (XTerm-col.ad and the
// 256-colour table), or nothing when it sets none. Bold text in one of the eight colours
// shows in its bright form (xterm's boldColors).
std::optional<RGB> xtermForeground(std::string_view params) {
  static const RGB normal[8] = {{0, 0, 0},     {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                {0, 0, 238},   {205, 0, 205}, {0, 205, 205}, {229, 229, 229}};
  static const RGB bright[8] = {{127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  std::optional<RGB> fg;
  std::vector<int> n;
  for (std::size_t p = 0; p <= params.size();) {
    std::size_t semi = params.find(';', p);
    if (semi == std::string_view::npos) semi = params.size();
    n.push_back(std::stoi(std::string(params.substr(p, semi - p))));
    p = semi + 1;
  }
  const bool bold = std::find(n.begin(), n.end(), 1) != n.end();
  for (std::size_t k = 0; k < n.size(); ++k) {
    if (n[k] >= 30 && n[k] <= 37) fg = bold ? bright[n[k] - 30] : normal[n[k] - 30];
    if (n[k] >= 90 && n[k] <= 97) fg = bright[n[k] - 90];
    if (n[k] == 38 && k + 2 < n.size() && n[k + 1] == 5) {
      const int c = n[k + 2];
      if (c >= 232) {
        const int g = 8 + 10 * (c - 232);
        fg = RGB{g, g, g};
      } else if (c >= 16) {
        auto level = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
        fg = RGB{level((c - 16) / 36), level((c - 16) / 6 % 6), level((c - 16) % 6)};
      } else {
        fg = c < 8 ? normal[c] : bright[c - 8];
      }
      k += 2;
    }
  }
  return fg;
}

// The contrast ratio of two colours as WCAG 2 defines it, 1 to 21.
double contrast(const RGB& a, const RGB& b) {
  auto luminance = [](const RGB& c) {
    auto lin = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::pair<const char*, std::string_view>> roles(const Palette& p) {
  return {{"heading", p.heading}, {"label", p.label}, {"author", p.author}, {"pin", p.pin},
          {"mark", p.mark},       {"muted", p.muted}, {"hint", p.hint},     {"fresh", p.fresh}};
}

TEST(PaletteTest, NoColorWinsWhenSetAndNotEmpty) {
  EXPECT_EQ(paletteFor(false, nullptr), kDarkPalette);
  EXPECT_EQ(paletteFor(true, nullptr), kLightPalette);
  EXPECT_EQ(paletteFor(false, ""), kDarkPalette);
  EXPECT_EQ(paletteFor(true, ""), kLightPalette);
  EXPECT_EQ(paletteFor(false, "1"), kNoColorPalette);
  EXPECT_EQ(paletteFor(true, "0"), kNoColorPalette);  // any value counts, "0" and "false" too
  EXPECT_EQ(App{}.palette, kDarkPalette);
}

TEST(PaletteTest, ColoursAreReadableOnTheirBackgroundInXterm) {
  const RGB white{255, 255, 255}, black{0, 0, 0};
  for (const auto& [role, seq] : roles(kLightPalette)) {
    const auto fg = xtermForeground(allParams(seq));
    ASSERT_TRUE(fg) << role << ": every part of the light palette has a colour of its own";
    EXPECT_GE(contrast(*fg, white), 4.5) << role << " " << allParams(seq);
  }
  for (const auto& [role, seq] : roles(kDarkPalette)) {
    if (const auto fg = xtermForeground(allParams(seq))) {
      EXPECT_GE(contrast(*fg, black), 4.5) << role << " " << allParams(seq);
    }
  }
  // The dark palette's colours, on white: what the light palette is for.
  EXPECT_LT(contrast(*xtermForeground("33"), white), 2.0);
  EXPECT_LT(contrast(*xtermForeground("90"), white), 4.5);
}

// Every view and overlay drawn in one palette: the topic list (a pinned and a selected topic,
// the scrollbar), a topic with its floors, the messages (one unread), the activity feed, the
// help page, the empty list, the status row, the editor (preview on and off) and the pickers.
std::string everyView(const Palette& palette) {
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  a.palette = palette;
  std::string out;

  for (int i = 0; i < 40; ++i) a.topics.push_back(topicRec(std::to_string(i), "主题 ✓★", "bob", "分享", i));
  a.topics[0].Pinned = a.topics[1].Pinned = true;
  a.local.reads["3"] = store::ReadState{core::Time{}, 2, 0};  // read before: "+2"
  a.sel = 1;
  a.setStatus("已加载");
  out += testing::frameOf(a);

  a.view = View::topic;
  a.topic = topicRec("7", "标题 🇨🇳", "alice", "分享", 2);
  a.posts = {postRec("alice", "1", 1, "正文 https://x.test/a"), postRec("bob", "", 2, "回复\n\n第二段")};
  a.sel = 1;
  out += testing::frameOf(a);

  a.view = View::messages;
  core::Message unread, read;
  unread.From = "carol";
  unread.Content = "你好";
  unread.Unread = true;
  read.From = "dave";
  read.Content = "收到";
  a.messages = {unread, read};
  a.sel = 1;
  out += testing::frameOf(a);

  a.view = View::activity;
  a.activityTab = "replies";
  core::ActivityItem item;
  item.Kind = "回帖";
  item.Title = "主题";
  item.Text = "内容";
  item.URL = "/topic/7";
  item.Floor = 3;
  a.activity = {item, item};
  a.sel = 0;
  out += testing::frameOf(a);

  a.view = View::help;
  out += testing::frameOf(a);
  a.view = View::topics;
  a.topics.clear();
  out += testing::frameOf(a);

  fake.bursts = {"# 标题\n- **粗体**", "\x1b"};
  a.editLines("回复", true);
  fake.bursts = {"x\x10", "\x1b"};
  a.editLines("标题", false);
  fake.bursts = {"\x1b[C", "\x1b"};
  a.chooseForum({{"1", "分享", false}, {"2", "问答", false}}, "板块");
  fake.bursts = {"\x1b"};
  a.chooseEmoji();
  return out + fake.written;
}

TEST(PaletteTest, NoColorFramesHoldNoColourCodes) {
  // Reset, bold, underline and reverse video only.
  const std::set<std::string> allowed = {"", "0", "1", "4", "7"};
  for (const std::string& params : sgrParams(everyView(kNoColorPalette))) {
    EXPECT_TRUE(allowed.contains(params)) << "\\x1b[" << params << "m";
  }
}

TEST(PaletteTest, LightFramesUseTheLightColoursEverywhere) {
  std::set<std::string> allowed = {"", "0", "1", "7"};
  std::set<std::string> light;
  for (const auto& [role, seq] : roles(kLightPalette)) {
    for (const std::string& params : sgrParams(seq)) light.insert(params);
  }
  allowed.insert(light.begin(), light.end());
  std::set<std::string> seen;
  for (const std::string& params : sgrParams(everyView(kLightPalette))) {
    EXPECT_TRUE(allowed.contains(params)) << "\\x1b[" << params << "m: a colour of the dark palette";
    seen.insert(params);
  }
  for (const std::string& params : light) EXPECT_TRUE(seen.contains(params)) << "\\x1b[" << params << "m unused";
  // The same views in the dark palette do use its colours.
  const std::vector<std::string> dark = sgrParams(everyView(kDarkPalette));
  for (const char* code : {"36", "33", "32", "90", "2"}) {
    EXPECT_NE(std::find(dark.begin(), dark.end(), code), dark.end()) << code;
  }
}


TEST(PaletteTest, ColorFgBgNamesTheBackground) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {nullptr, std::nullopt},   {"", std::nullopt},       {"15;0", false},         {"0;15", true},
      {"0;7", true},             {"7;8", false},           {"0;9", true},           {"15;6", false},
      {"0;default;15", true},    {"15;default;0", false},  {"0;default", std::nullopt},
      {"15", std::nullopt},      {"0;16", std::nullopt},   {"0;-1", std::nullopt},  {"0;1x", std::nullopt},
      {"0;", std::nullopt},
  };
  for (const auto& [value, light] : cases) EXPECT_EQ(lightFromColorFgBg(value), light) << (value ? value : "(unset)");
}

// Which palette shows: the configuration, NO_COLOR, COLORFGBG, and the terminal's answer to
// OSC 11 (as the input decoder reads it) when it comes.
TEST(PaletteTest, TheChoiceAtLaunchAndOnTheTerminalsAnswer) {
  const std::string white16 = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";
  const std::string black16 = "\x1b]11;rgb:0000/0000/0000\x1b\\";
  const std::string cream8 = "\x1b]11;rgb:fd/f6/e3\x07";   // a light theme's background
  const std::string navy8 = "\x1b]11;rgb:00/2b/36\x07";    // a dark theme's background
  const std::string grey16 = "\x1b]11;rgb:7f7f/7f7f/7f7f\x1b\\";
  struct Case {
    std::optional<bool> configured;
    const char* noColor;
    const char* colorFgBg;
    std::string answers;  // bytes the terminal sends; empty: it never answers
    Palette before;       // the palette of the first frame
    Palette after;        // once the answers are in
  };
  const Case cases[] = {
      {std::nullopt, nullptr, nullptr, "", kDarkPalette, kDarkPalette},
      {std::nullopt, nullptr, nullptr, white16, kDarkPalette, kLightPalette},
      {std::nullopt, nullptr, nullptr, cream8, kDarkPalette, kLightPalette},
      {std::nullopt, nullptr, nullptr, black16, kDarkPalette, kDarkPalette},
      {std::nullopt, nullptr, nullptr, navy8, kDarkPalette, kDarkPalette},
      {std::nullopt, nullptr, nullptr, grey16, kDarkPalette, kDarkPalette},
      {std::nullopt, nullptr, nullptr, "\x1b[?62;22c", kDarkPalette, kDarkPalette},  // other answers only
      {std::nullopt, nullptr, nullptr, white16 + black16, kDarkPalette, kDarkPalette},  // the last word holds
      {std::nullopt, nullptr, "0;15", "", kLightPalette, kLightPalette},
      {std::nullopt, nullptr, "0;15", black16, kLightPalette, kLightPalette},  // COLORFGBG decided
      {std::nullopt, nullptr, "15;0", white16, kDarkPalette, kDarkPalette},
      {std::nullopt, nullptr, "0;default", white16, kDarkPalette, kLightPalette},  // names no background
      {false, nullptr, nullptr, white16, kDarkPalette, kDarkPalette},  // the configuration decides
      {false, nullptr, "0;15", "", kDarkPalette, kDarkPalette},
      {true, nullptr, nullptr, black16, kLightPalette, kLightPalette},
      {true, nullptr, "15;0", "", kLightPalette, kLightPalette},
      {std::nullopt, "1", nullptr, white16, kNoColorPalette, kNoColorPalette},  // NO_COLOR wins
      {true, "1", "0;15", white16, kNoColorPalette, kNoColorPalette},
      {std::nullopt, "", nullptr, white16, kDarkPalette, kLightPalette},  // empty: not set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.configured ? (*c.configured ? "true" : "false") : "unset") << " "
                                      << (c.noColor ? c.noColor : "-") << " " << (c.colorFgBg ? c.colorFgBg : "-")
                                      << " " << c.answers.size());
    App a;
    const PaletteChoice choice = choosePalette(c.configured, c.noColor, c.colorFgBg);
    a.palette = choice.palette;
    a.paletteFromTerminal = choice.fromTerminal;
    EXPECT_EQ(a.palette, c.before);
    for (const term::InputEvent& e : term::decodeAll(c.answers)) {
      ASSERT_EQ(e.kind, term::InputEvent::Kind::reply);
      a.noteReply(e.reply);
    }
    EXPECT_EQ(a.palette, c.after);
  }
}

// The first frame is not held for the answer; the frame after it is drawn in the light palette
// at once, with no key pressed.
TEST(PaletteTest, AnAnswerOfALightBackgroundRedrawsInTheLightPalette) {
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  App a = testApp(*demo, fake);
  a.paletteFromTerminal = true;
  fake.bursts = {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", "q"};
  ASSERT_TRUE(a.runLoop(Context::background()));
  ASSERT_GE(fake.writes.size(), 2u);
  const std::string lightHeading = std::string(kLightPalette.heading) + " quorvan ";
  const std::string darkHeading = std::string(kDarkPalette.heading) + " quorvan ";
  // The first frame in the dark palette, none in the light one before the answer; the frame
  // after it redraws the heading in the light palette.
  const std::size_t last = fake.writes.size() - 1;
  EXPECT_NE(fake.writes[0].find(darkHeading), std::string::npos);
  for (std::size_t i = 0; i < last; ++i) EXPECT_EQ(fake.writes[i].find(lightHeading), std::string::npos) << i;
  EXPECT_NE(fake.writes[last].find(lightHeading), std::string::npos);
  EXPECT_EQ(a.palette, kLightPalette);
}

}  // namespace
}  // namespace quorvan::app
