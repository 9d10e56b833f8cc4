// A page read for the readers: the markup check's refusal is the error, and the parser's run
// ends early when the user stops it or its time is up, whether the parser allocates meanwhile
// (the allocator asks) or not (a timer ends the stretch).
#include "parse/page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "parse/markup_check.h"
#include "parse/readers.h"
#include "support/repeat.h"

namespace quorvan::parse {
namespace {

using quorvan::testing::repeat;

std::string topicPage(int floors) {
  std::string page = "<html><body><h1 class=\"post-content-title\">长帖</h1><ul>";
  for (int i = 1; i <= floors; ++i) {
    const std::string n = std::to_string(i);
    page += "<li class=\"post-item post-entry\" id=\"post-" + n + "\"><a class=\"post-author\" href=\"/user/" + n +
            "\">u" + n + "</a><div class=\"post-content\"><p>第" + n + "楼</p></div></li>";
  }
  return page + "</ul></body></html>";
}

struct Keys {
  std::shared_ptr<core::StopProbe> probe = std::make_shared<core::StopProbe>();
  int asked = 0;
  explicit Keys(bool stop) {
    probe->stopRequested = [this, stop] {
      ++asked;
      return stop;
    };
  }
};

TEST(PageRead, StopKeysEndTheParse) {
  const std::string page = topicPage(2000);
  Keys stop(true);
  const Context stopping = Context::background().withStopProbe(stop.probe);
  auto got = Page::read(page, ParseBudget{&stopping, {}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "context canceled");
  EXPECT_TRUE(stopping.cancelled());
  EXPECT_GT(stop.asked, 0);

  // Keys that are not stop keys leave it alone: the page is read whole, and once.
  Keys other(false);
  const Context typing = Context::background().withStopProbe(other.probe);
  auto read = Page::read(page, ParseBudget{&typing, {}});
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_GT(other.asked, 0);
  EXPECT_EQ(parseTopicHTML(*read).posts.size(), 2000u);
  EXPECT_FALSE(typing.cancelled());
}

TEST(PageRead, TimeLimitEndsTheParse) {
  auto got = Page::read(topicPage(2000), ParseBudget{nullptr, std::chrono::nanoseconds(1)});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, kTooComplexMessage);
  EXPECT_TRUE(Page::read(topicPage(200), ParseBudget{}));
}

TEST(PageRead, TheChecksRefusalIsTheError) {
  auto got = Page::read(repeat("<div>", 10000), ParseBudget{});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, kTooDeepMessage);
}

// A stretch of the parser's run without an allocation is ended by the timer, at the time limit,
// from its signal handler; inside the allocator (held) the timer only marks the parse late.
TEST(ParseWatch, TheTimerEndsAStretchWithoutAllocations) {
  const auto bound = ParseWatch::Clock::now() + std::chrono::seconds(30);  // never reached
  ParseWatch watch(ParseBudget{nullptr, std::chrono::milliseconds(2)});
  sigjmp_buf env;
  volatile bool left = false;
  if (sigsetjmp(env, 1) == 0) {
    watch.arm(&env);
    while (ParseWatch::Clock::now() < bound) {
    }
    watch.disarm();
  } else {
    left = true;
    watch.disarm();
  }
  EXPECT_TRUE(left);
  EXPECT_EQ(watch.reason().message, kTooComplexMessage);

  ParseWatch held(ParseBudget{nullptr, std::chrono::milliseconds(2)});
  sigjmp_buf heldEnv;
  volatile bool heldLeft = false;
  if (sigsetjmp(heldEnv, 1) == 0) {
    held.arm(&heldEnv);
    held.hold();
    while (!held.late() && ParseWatch::Clock::now() < bound) {
    }
    held.release();
    held.disarm();
  } else {
    heldLeft = true;
    held.disarm();
  }
  EXPECT_FALSE(heldLeft);
  EXPECT_TRUE(held.late());
  EXPECT_TRUE(held.due());
}

}  // namespace
}  // namespace quorvan::parse
