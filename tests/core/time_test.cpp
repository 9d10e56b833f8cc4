/*
 * Checks the reading, writing and shifting of times held as UTC seconds, nanoseconds and an
 * offset. Parsing keeps the offset beside the instant, so formatting gives the text back in its
 * own zone, and two times can be compared with or without it. Tests that need a known local zone
 * set TZ for the whole process while they run.
 */
#include "core/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvan::core {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    // The old value is copied before setenv, which may overwrite or free the text getenv points
    // at.
    if (const char* old = std::getenv("TZ")) saved = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    // A TZ that was not set is removed again, since an empty one is not the same as none.
    if (saved) setenv("TZ", saved->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved;
};

struct ParseCase {
  const char* text;
  bool ok;
  std::int64_t sec;
  std::int32_t nsec;
  std::int32_t offset;
};

TEST(TimeParse, Table) {
  // The first three rows name one instant in three zones. Digits past the ninth are accepted and
  // leave nsec at 123456789. The zeros in failing rows are fillers, as the loop moves on before
  // reading them.
  const ParseCase cases[] = {
      {"2024-03-05T06:07:08Z", true, 1709618828, 0, 0},
      {"2024-03-05T14:07:08+08:00", true, 1709618828, 0, 8 * 3600},
      {"2024-03-05T01:07:08-05:00", true, 1709618828, 0, -5 * 3600},
      {"2024-03-05T06:07:08.5Z", true, 1709618828, 500000000, 0},
      {"2024-03-05T06:07:08.123456789123Z", true, 1709618828, 123456789, 0},
      {"1969-12-31T23:59:59Z", true, -1, 0, 0},
      {"2024-02-29T00:00:00Z", true, 1709164800, 0, 0},
      {"2023-02-29T00:00:00Z", false, 0, 0, 0},   // no leap day
      {"2024-03-05T06:07:08", false, 0, 0, 0},    // no offset
      {"2024-03-05 06:07:08Z", false, 0, 0, 0},   // space for T
      {"2024-03-05T06:07:08z", false, 0, 0, 0},
      {"2024-03-05T24:00:00Z", false, 0, 0, 0},
      {"2024-03-05T06:07:60Z", false, 0, 0, 0},
      {"2024-13-05T06:07:08Z", false, 0, 0, 0},
      {"2024-03-05T06:07:08+0800", false, 0, 0, 0},
      {"2024-03-05T06:07:08+24:00", false, 0, 0, 0},
      {"2024-03-05T06:07:08.Z", false, 0, 0, 0},
      {"2024-03-05T06:07:08,5Z", false, 0, 0, 0},
      {"2024-3-05T06:07:08Z", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parseRFC3339(c.text);
    ASSERT_EQ(t.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_TRUE(t->set);
    EXPECT_EQ(t->sec, c.sec);
    EXPECT_EQ(t->nsec, c.nsec);
    EXPECT_EQ(t->offset, c.offset);
  }
}

TEST(TimeParse, YearOneMidnightUTCIsTheZeroTime) {
  auto zero = parseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero);
  EXPECT_TRUE(zero->isZero());
  // Midnight at +08:00 comes eight hours before midnight UTC, so it is a different instant.
  auto notZero = parseRFC3339("0001-01-01T00:00:00+08:00");
  ASSERT_TRUE(notZero);
  EXPECT_FALSE(notZero->isZero());
}

TEST(TimeFormat, KeepsOffsetAndTrimsFraction) {
  // These fractions do not end in 0, because the formatter trims: .250 would come back as .25 and
  // not match.
  const char* texts[] = {"2024-03-05T14:07:08+08:00", "2024-03-05T06:07:08Z", "2024-03-05T01:07:08.25-05:30",
                         "1999-12-31T23:59:59.000000001Z"};
  for (const char* text : texts) {
    auto t = parseRFC3339(text);
    ASSERT_TRUE(t) << text;
    EXPECT_EQ(formatRFC3339(*t), text);
  }
  EXPECT_EQ(formatRFC3339(Time{}), "0001-01-01T00:00:00Z");
}

TEST(TimeSameInstant, IgnoresOffset) {
  auto a = parseRFC3339("2024-03-05T14:07:08+08:00");
  auto b = parseRFC3339("2024-03-05T06:07:08Z");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->sameInstant(*b));
  // Equality takes in the offset too, so the same instant written in two zones is not equal.
  EXPECT_FALSE(*a == *b);
}

TEST(TimeLocal, FromUnixUsesLocalZone) {
  // In a POSIX TZ the number is what is added to local time to reach UTC, so CST-8 lies eight
  // hours east.
  ZoneGuard zone("CST-8");
  EXPECT_EQ(localOffset(0), 8 * 3600);
  // 1500000000 ns is more than a second: one second is carried into sec and 500000000 ns stay.
  const Time t = Time::fromUnix(1709618828, 1500000000);
  EXPECT_EQ(t.sec, 1709618829);
  EXPECT_EQ(t.nsec, 500000000);
  EXPECT_EQ(t.offset, 8 * 3600);
  EXPECT_FALSE(t.isZero());
  EXPECT_EQ(formatRFC3339(t), "2024-03-05T14:07:09.5+08:00");
}

TEST(TimeLocal, NegativeNanosecondsBorrow) {
  ZoneGuard zone("UTC0");
  // 10 s less 1 ns is 9 s and 999999999 ns, so nsec does not go negative.
  const Time t = Time::fromUnix(10, -1);
  EXPECT_EQ(t.sec, 9);
  EXPECT_EQ(t.nsec, 999999999);
}

TEST(TimeNow, IsCurrentAndSet) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const Time t = Time::now();
  EXPECT_TRUE(t.set);
  EXPECT_GE(t.sec, before);
  // The clock moves on between the two readings; five seconds leave room for a slow run.
  EXPECT_LE(t.sec, before + 5);
}

TEST(TimeAdd, MovesInstantKeepsOffsetZeroStaysZero) {
  auto t = parseRFC3339("2024-03-05T14:07:08+08:00");
  ASSERT_TRUE(t);
  const Time later = t->addSeconds(-3600);
  EXPECT_EQ(formatRFC3339(later), "2024-03-05T13:07:08+08:00");
  // The zero Time stands for no time, and shifting it must not turn it into a real one.
  EXPECT_TRUE(Time{}.addSeconds(60).isZero());
}

}  // namespace
}  // namespace quorvan::core
