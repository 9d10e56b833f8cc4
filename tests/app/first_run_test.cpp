// The first run's questions on the fake terminal: the address filled in, the cookie never shown.
#include <gtest/gtest.h>

#include "app/first_run.h"
#include "client/client.h"
#include "core/origin.h"
#include "fake_terminal.h"

namespace quorvan::app {
namespace {

using testing::FakeInput;
using testing::FakeTerminal;

// Checks the first run's setup on two levels. Tables of typed text and expected result cover
// siteAddress and cookieHeader alone; the FirstRunQuestions fixture then runs the whole
// askSiteSetup dialogue. Its ask queues bursts in the fake terminal, calls the dialogue on the
// fake's seam and returns the SiteSetup or the error. Everything drawn ends up in fake.written,
// which is where the tests look for prompts and make sure no part of a cookie was echoed.
TEST(FirstRun, SiteAddresses) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://bbs.example.org", "https://bbs.example.org"},
      {"  http://127.0.0.1:8080/  ", "http://127.0.0.1:8080"},
      {"HTTPS://Example.org//", "HTTPS://Example.org"},
      {"https://example.org/forum", "https://example.org/forum"},
      {"example.org", std::nullopt},
      {"ftp://example.org", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://exa mple.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [typed, want] : cases) EXPECT_EQ(siteAddress(typed), want) << typed;
}

TEST(FirstRun, CookieHeaders) {
  // The header name goes in either case, with or without a blank after it. Line breaks inside are
  // dropped, not turned into blanks: "a=1;\n b=2" keeps just its own space and gives "a=1; b=2".
  const std::pair<std::string, std::string> cases[] = {
      {"a=1; b=2", "a=1; b=2"},
      {"  Cookie: a=1; b=2 \r\n", "a=1; b=2"},
      {"cookie:a=1", "a=1"},
      {"a=1;\n b=2", "a=1; b=2"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [typed, want] : cases) EXPECT_EQ(cookieHeader(typed), want) << typed;
}

class FirstRunQuestions : public ::testing::Test {
 protected:
  FakeTerminal fake;
  // The seam's functions hold a pointer to fake, so fake has to be declared first and must stay
  // where it is.
  term::Terminal t = fake.seam();
  term::InputDecoder input;

  Result<SiteSetup> ask(std::vector<FakeInput> bursts) {
    // Replaces whatever an earlier call left queued. Once the queue is empty the next read fails
    // with EOF, so a test must supply an Enter for each question it wants answered.
    fake.bursts.assign(bursts.begin(), bursts.end());
    return askSiteSetup(t, input, "https://default.example");
  }
};

TEST_F(FirstRunQuestions, EnterKeepsTheAddressAndAloneBrowsesAsAGuest) {
  auto got = ask({"\r", "\r"});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, (SiteSetup{"https://default.example", ""}));
  EXPECT_NE(fake.written.find("https://default.example"), std::string::npos);
}

TEST_F(FirstRunQuestions, AddressEditedAndCookieTypedNeverShown) {
  const std::string cookie = "bbs_sid=SECRET-1; cf_clearance=SECRET-2";
  // Ctrl+U (\x15) clears the filled-in address. The two \x7f take back "x" and "/", the slash is
  // typed again, and siteAddress drops it from the result. The cookie arrives in two bursts, cut
  // after "bbs_sid=SE", inside the secret.
  auto got = ask({"\x15", "http://127.0.0.1:9/x\x7f\x7f/\r", cookie.substr(0, 10), cookie.substr(10) + "\r"});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, (SiteSetup{"http://127.0.0.1:9", cookie}));
  EXPECT_EQ(fake.written.find("SECRET"), std::string::npos);
  EXPECT_NE(fake.written.find("（已输入）"), std::string::npos);
}

TEST_F(FirstRunQuestions, APastedCookieIsOneTextAndItsLineBreakNoEnter) {
  // Inside the paste brackets \r\n is text, so the question still waits for the Enter in the next
  // burst.
  auto got = ask({"\r", "\x1b[200~Cookie: a=SECRET\r\n\x1b[201~", "\r"});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->cookie, "a=SECRET");
  EXPECT_EQ(fake.written.find("SECRET"), std::string::npos);
}

TEST_F(FirstRunQuestions, ABadAddressIsAskedAgain) {
  // The first literal is in two pieces because \x takes every hex digit that follows: the "bb" of
  // the host would become part of the escape. The "h" of https is no hex digit, so the second
  // needs no split.
  auto got = ask({"\x15" "bbs.example.org\r", "\x15https://bbs.example.org\r", "c=1\r"});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, (SiteSetup{"https://bbs.example.org", "c=1"}));
  EXPECT_NE(fake.written.find("站点地址须以 http:// 或 https:// 开头"), std::string::npos);
}

TEST_F(FirstRunQuestions, CtrlCOrTheEndOfInputGivesUp) {
  auto stopped = ask({"\r", "a=1\x03"});
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message, "已取消首次设置，没有保存配置");
  // A new decoder, so that nothing it held from the dialogue just stopped reaches the next one.
  input = term::InputDecoder{};
  // No Enter and no further burst: the read after "a=1" reports the end of input.
  auto ended = ask({"\r", "a=1"});
  ASSERT_FALSE(ended.has_value());
  EXPECT_TRUE(ended.error().message.starts_with("首次设置未完成，没有保存配置")) << ended.error().message;
}

}  // namespace
}  // namespace quorvan::app
