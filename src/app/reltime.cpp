#include "app/reltime.h"

#include <chrono>

#include "app/state.h"

namespace quorvan::app {
namespace {

std::string twoDigits(std::int64_t v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + (v / 10) % 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Month and day of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(std::int64_t z, std::int64_t& month, std::int64_t& day) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
}

}  // namespace

RelTimeKey relTimeKey(const core::Time& t, const core::Time& now) {
  if (t.isZero()) return {};
  std::int64_t d = 0;  // whole seconds of now - t, rounded down
  bool far = __builtin_sub_overflow(now.sec, t.sec, &d);
  if (!far && now.nsec < t.nsec) far = __builtin_sub_overflow(d, 1, &d);
  if (!far && d < 60) return {RelTimeKey::JustNow, 0};
  if (!far && d < 3600) return {RelTimeKey::Minutes, d / 60};
  if (!far && d < 86400) return {RelTimeKey::Hours, d / 3600};
  std::int64_t local = 0;
  if (__builtin_add_overflow(t.sec, static_cast<std::int64_t>(t.offset), &local)) local = t.sec;
  return {RelTimeKey::Date, local};
}

std::string relTimeText(const RelTimeKey& k) {
  switch (k.kind) {
    case RelTimeKey::None:
      return "";
    case RelTimeKey::JustNow:
      return "刚刚";
    case RelTimeKey::Minutes:
      return std::to_string(k.n) + "分钟前";
    case RelTimeKey::Hours:
      return std::to_string(k.n) + "小时前";
    case RelTimeKey::Date: {
      // Day and second of the day without forming days * 86400, which overflows for the
      // earliest timestamps a page can carry.
      std::int64_t days = k.n / 86400;
      std::int64_t secs = k.n % 86400;
      if (secs < 0) {
        secs += 86400;
        --days;
      }
      std::int64_t month = 0, day = 0;
      civilFromDays(days, month, day);
      return twoDigits(month) + "-" + twoDigits(day) + " " + twoDigits(secs / 3600) + ":" + twoDigits(secs / 60 % 60);
    }
  }
  return "";
}

std::string relTimeAt(const core::Time& t, const core::Time& now) { return relTimeText(relTimeKey(t, now)); }

core::Time clockNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  core::Time now;
  now.sec = ns / 1000000000;
  now.nsec = static_cast<std::int32_t>(ns % 1000000000);
  now.set = true;
  return now;  // the zone does not matter: ages are differences, dates use the zone of t
}

std::string relTime(const core::Time& t) { return relTimeAt(t, clockNow()); }

}  // namespace quorvan::app
