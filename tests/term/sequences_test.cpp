// The terminal vocabulary: every sequence as the bytes it stands for, the ones made at run time,
// hyperlinks, and the framing of pictures.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "term/cell_colours.h"
#include "term/graphics.h"
#include "term/hyperlink.h"
#include "term/input_modes.h"
#include "term/queries.h"
#include "term/screen_control.h"
#include "term/style.h"
#include "term/terminal_modes.h"
#include "support/printable.h"

namespace quorvan::term {
namespace {

using testing::printable;

// The combined sequences depend on order. kTakeOver is kEnterScreen and then kMouseOn; kGiveBack
// undoes it backwards, switching the mouse modes off in the reverse of the order they went on,
// then showing the cursor and resetting the style before the normal screen returns.
TEST(Sequences, Constants) {
  struct Case {
    std::string_view seq;
    std::string_view bytes;
  } cases[] = {
      {kReset, "\x1b[0m"},
      {kBold, "\x1b[1m"},
      {kDim, "\x1b[2m"},
      {kUnderline, "\x1b[4m"},
      {kReverse, "\x1b[7m"},
      {fg<Colour::red>, "\x1b[31m"},
      {fg<Colour::cyan>, "\x1b[36m"},
      {fg<Colour::white>, "\x1b[37m"},
      {fgBright<Colour::black>, "\x1b[90m"},
      {fg256<0>, "\x1b[38;5;0m"},
      {fg256<28>, "\x1b[38;5;28m"},
      {fg256<255>, "\x1b[38;5;255m"},
      {joined<kBold, fg<Colour::green>>, "\x1b[1m\x1b[32m"},
      {kShowCursor, "\x1b[?25h"},
      {kHideCursor, "\x1b[?25l"},
      {kCursorHome, "\x1b[H"},
      {kClearScreen, "\x1b[2J"},
      {kEraseToLineEnd, "\x1b[K"},
      {kEraseLine, "\x1b[2K"},
      {kAlternateScreen, "\x1b[?1049h"},
      {kNormalScreen, "\x1b[?1049l"},
      {kSyncBegin, "\x1b[?2026h"},
      {kSyncEnd, "\x1b[?2026l"},
      {kResetScrollRegion, "\x1b[r"},
      {kMouseOn, "\x1b[?1000h\x1b[?1002h\x1b[?1006h"},
      {kMouseOff, "\x1b[?1006l\x1b[?1002l\x1b[?1000l"},
      {kBracketedPasteOn, "\x1b[?2004h"},
      {kBracketedPasteOff, "\x1b[?2004l"},
      {kEnterScreen, "\x1b[?1049h\x1b[?25l"},
      {kLeaveScreen, "\x1b[?25h\x1b[0m\x1b[?1049l"},
      {kTakeOver, "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h"},
      {kGiveBack, "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h\x1b[0m\x1b[?1049l"},
      {kLinkOpenStart, "\x1b]8;;"},
      {kLinkClose, "\x1b]8;;\x1b\\"},
      {kQueryBackground, "\x1b]11;?\x1b\\"},
      {kQueryCellPixels, "\x1b[16t"},
      {kQueryWindowPixels, "\x1b[14t"},
      {kQueryDeviceAttributes, "\x1b[c"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.seq), printable(c.bytes));
  // The bytes are also a C string, for a write from a signal handler.
  EXPECT_EQ(std::string_view(kLeaveScreen.bytes), kLeaveScreen.view());
  // 6 bytes to show the cursor, 4 to reset the style and 8 to leave the alternate screen; the
  // closing NUL of the C string is not counted.
  static_assert(kLeaveScreen.size() == 18);
}

// Numbers go out as given, with no clamping: row 0 stays 0. An empty parameter list leaves nothing
// between the bracket and the final letter.
TEST(Sequences, MadeAtRunTime) {
  struct Case {
    std::string got;
    std::string_view bytes;
  } cases[] = {
      {cursorTo(12, 1), "\x1b[12;1H"},
      {cursorTo(0, 7), "\x1b[0;7H"},
      {cursorTo(24, 132), "\x1b[24;132H"},
      {scrollRegion(2, 22), "\x1b[2;22r"},
      {insertLines(3), "\x1b[3L"},
      {deleteLines(1), "\x1b[1M"},
      {scrollUp(5), "\x1b[5S"},
      {scrollDown(21), "\x1b[21T"},
      {csiText({}, 'c'), "\x1b[c"},
      {csiText({38, 5, 240}, 'm'), "\x1b[38;5;240m"},
      {linkOpen("https://bbs.example.org/topic/7"), "\x1b]8;;https://bbs.example.org/topic/7\x1b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.got), printable(c.bytes));
  // Text already in the line must survive, since appendLink adds to its end. The link is closed by
  // a second OSC 8 with an empty address; otherwise the text after it would belong to the link
  // too.
  std::string line = "see ";
  appendLink(line, "https://a.example/x", "x");
  EXPECT_EQ(printable(line), printable("see \x1b]8;;https://a.example/x\x1b\\x\x1b]8;;\x1b\\"));
}

TEST(Sequences, Base64) {
  // Lengths 0 to 6 meet each padding case twice or more. The bytes 00 FF FE split into the six-bit
  // values 0, 15, 63 and 62, hence "AP/+"; strings that hold a NUL need their length spelled out.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},  // every bit of the alphabet's ends
      {std::string(3, '\0'), "AAAA"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64(in), out) << in;
}

// The kitty commands as a terminal reads them: each ESC "_G" ... ESC "\" split into its keys
// and its data.
struct KittyCommand {
  std::string keys;
  // Still in base64; empty both when the command has no semicolon and when nothing follows it.
  std::string data;
};
// Takes one command off the front of the view per round, so stray bytes between commands fail the
// next round's prefix check.
std::vector<KittyCommand> kittyCommands(std::string_view s) {
  std::vector<KittyCommand> out;
  while (!s.empty()) {
    EXPECT_TRUE(s.starts_with("\x1b_G")) << printable(s.substr(0, 20));
    const std::size_t end = s.find("\x1b\\");
    EXPECT_NE(end, std::string_view::npos);
    // EXPECT only records a failure, so the loop must stop here itself: with end at npos, end + 2
    // would wrap round to 1 and reading would resume inside the broken command.
    if (!s.starts_with("\x1b_G") || end == std::string_view::npos) break;
    // The body starts after the three bytes of ESC "_G". For ESC "_Ga=d" ESC "\" the end is at 6,
    // which leaves three characters, "a=d".
    const std::string_view body = s.substr(3, end - 3);
    const std::size_t semi = body.find(';');
    out.push_back({std::string(body.substr(0, semi)),
                   semi == std::string_view::npos ? std::string() : std::string(body.substr(semi + 1))});
    s.remove_prefix(end + 2);
  }
  return out;
}

TEST(Sequences, KittyCommandsInChunks) {
  EXPECT_EQ(printable(kittyCommand("a=d,d=i,i=5")), printable("\x1b_Ga=d,d=i,i=5\x1b\\"));
  EXPECT_EQ(printable(kittyCommand("a=T,f=100", "foo")), printable("\x1b_Ga=T,f=100;Zm9v\x1b\\"));

  // Base64 turns 3072 bytes into 4096 characters, one full chunk. One byte more makes 4100, so a
  // second command carries the last 4. The control keys go out once, in the first command; later
  // ones repeat only q, if it was given, and m, which is 0 on the last.
  struct Case {
    std::size_t bytes;
    std::string control;
    std::vector<std::string> keys;  // of each command, in order
  } cases[] = {
      {3072, "a=T,f=32", {"a=T,f=32"}},  // exactly one chunk of base64: no "m"
      {3073, "a=T,f=32", {"a=T,f=32,m=1", "m=0"}},
      {3 * 3072, "a=T,f=32,i=7", {"a=T,f=32,i=7,m=1", "m=1", "m=0"}},
      {3 * 3072 + 1, "a=T,q=2,f=32", {"a=T,q=2,f=32,m=1", "q=2,m=1", "q=2,m=1", "q=2,m=0"}},
      {5000, "", {"m=1", "m=0"}},
  };
  for (const Case& c : cases) {
    std::string payload(c.bytes, '\0');
    // The bytes run 3, 10, 17 and so on; as 7 is odd, 256 in a row take each value once.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + 3);
    const std::vector<KittyCommand> commands = kittyCommands(kittyCommand(c.control, payload));
    std::vector<std::string> keys;
    std::string data;
    for (const KittyCommand& k : commands) {
      keys.push_back(k.keys);
      EXPECT_LE(k.data.size(), kKittyChunk);
      // Whole groups of four let a chunk be decoded by itself. Joined again, the chunks must equal
      // the base64 of the whole payload, so no padding may appear in the middle.
      EXPECT_EQ(k.data.size() % 4, 0u);
      data += k.data;
    }
    EXPECT_EQ(keys, c.keys) << c.bytes;
    EXPECT_EQ(data, base64(payload)) << c.bytes;
    // Written as i + 1 < size because size() - 1 would wrap round if no command had been read.
    for (std::size_t i = 0; i + 1 < commands.size(); ++i) EXPECT_EQ(commands[i].data.size(), kKittyChunk);
  }
}

// The payload is encoded as handed in: "zz" becomes "eno=" although o=z announces deflated data,
// so compressing is the caller's job. The last field of the picture picks the format, f=24 for
// false and f=32 for true.
TEST(Sequences, KittyPictureCommands) {
  // Transmission: the deflated pixels under an id, quietly; in chunks when long.
  EXPECT_EQ(printable(kittyTransmit({7, 360, 240, false}, "zz")), printable("\x1b_Ga=t,o=z,f=24,s=360,v=240,i=7,q=2;eno=\x1b\\"));
  const std::string payload(5000, 'x');
  const std::vector<KittyCommand> chunks = kittyCommands(kittyTransmit({9, 10, 20, true}, payload));
  // Must be an ASSERT, as the lines below index both chunks.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].keys, "a=t,o=z,f=32,s=10,v=20,i=9,q=2,m=1");
  EXPECT_EQ(chunks[1].keys, "q=2,m=0");
  EXPECT_EQ(chunks[0].data + chunks[1].data, base64(payload));

  // Placement at the cursor, the cursor left where it was; with a part of the picture.
  EXPECT_EQ(printable(kittyPlace(7, 1, 36, 12)), printable("\x1b_Ga=p,i=7,p=1,c=36,r=12,C=1,q=2\x1b\\"));
  EXPECT_EQ(printable(kittyPlace(7, 2, 36, 5, KittyCrop{0, 140, 360, 100})),
            printable("\x1b_Ga=p,i=7,p=2,c=36,r=5,C=1,x=0,y=140,w=360,h=100,q=2\x1b\\"));

  // Deletion: one placement (the pixels kept), or the picture and its pixels.
  EXPECT_EQ(printable(kittyDeletePlacement(7, 2)), printable("\x1b_Ga=d,d=i,i=7,p=2,q=2\x1b\\"));
  EXPECT_EQ(printable(kittyDeleteImage(7)), printable("\x1b_Ga=d,d=I,i=7,q=2\x1b\\"));
}

// Both colours share one SGR sequence, and a default-made CellColour gives 39 or 49, the
// terminal's own colour. An index keeps its low 8 bits, so 263 becomes 7; a direct colour keeps
// its low 24, so 0xFF000001 becomes 0;0;1.
TEST(Sequences, CellColours) {
  using K = CellColour::Kind;
  struct Case {
    CellColour fg, bg;
    std::string_view bytes;
  } cases[] = {
      {{}, {}, "\x1b[39;49m"},
      {{K::indexed, 196}, {K::indexed, 16}, "\x1b[38;5;196;48;5;16m"},
      {{K::direct, 0xFF8000}, {K::direct, 0x000102}, "\x1b[38;2;255;128;0;48;2;0;1;2m"},
      {{K::direct, 0x123456}, {}, "\x1b[38;2;18;52;86;49m"},
      {{}, {K::indexed, 255}, "\x1b[39;48;5;255m"},
      {{K::indexed, 256 + 7}, {K::direct, 0xFF000001}, "\x1b[38;5;7;48;2;0;0;1m"},  // out of range: cut to the bits that count
  };
  for (const Case& c : cases) {
    std::string out = "x";
    appendCellColours(out, c.fg, c.bg);
    EXPECT_EQ(printable(out), "x" + printable(c.bytes));
  }
}

// The sixel data passes through unchanged between the DCS header and ESC "\". The second header
// parameter is 1 when the flag is left out and 0 when it is false.
TEST(Sequences, SixelFraming) {
  EXPECT_EQ(printable(sixelImage("#0;2;0;0;0#0~~-")), printable("\x1bP0;1;0q#0;2;0;0;0#0~~-\x1b\\"));
  EXPECT_EQ(printable(sixelImage("~", false)), printable("\x1bP0;0;0q~\x1b\\"));
}

// The order matters: a terminal may stay silent on the earlier questions, so the device attributes
// go last and their answer marks the end of the replies. The kitty query sends a single 24-bit
// pixel, three zero bytes, which is "AAAA" in base64.
TEST(Sequences, TheStartUpQuestionsEndInTheDeviceAttributes) {
  const std::string burst = startupQueries();
  EXPECT_EQ(printable(burst), printable("\x1b]11;?\x1b\\"
                                        "\x1b[16t\x1b[14t"
                                        "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                        "\x1b[c"));
  EXPECT_TRUE(burst.ends_with(kQueryDeviceAttributes.view()));
}

}  // namespace
}  // namespace quorvan::term
