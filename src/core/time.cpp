/*
 * Converts between instants and RFC 3339 text with its own calendar arithmetic, asking the C
 * library only for the clock and the local zone's offset. A Time keeps UTC seconds and the offset
 * side by side: parseRFC3339 subtracts the offset from the written wall clock and formatRFC3339
 * adds it back, so the zone survives a round trip. The first instant of year 1 becomes the unset
 * Time on the way in, and the unset Time is written as that instant on the way out.
 */
#include "core/time.h"

#include <ctime>

namespace quorvan::inline core {

namespace {

constexpr std::int64_t kNanos = 1'000'000'000;
// Unix seconds of 0001-01-01T00:00:00Z, the instant that stands for "no time" in JSON.
constexpr std::int64_t kZeroInstant = -62135596800;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  // 1970-01-01 becomes year 1969 with doy 306, giving day 0 after the final subtraction.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved down first; y = -1 gives era -1
  // and yoe 399, never a negative yoe.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

constexpr Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on day 146096 alone, the
  // era's final leap day, which would otherwise come out as year 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months since March, 0 to 11: doy 306 gives 10, which is January.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr bool isLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// month must be 1 to 12, as it indexes the table; parseRFC3339 rejects other months before
// calling.
int daysIn(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The decimal number in text[pos, pos+n) if it is all digits and within [lo, hi].
std::optional<int> number(std::string_view text, std::size_t pos, std::size_t n, int lo, int hi) {
  int v = 0;
  // Nothing here checks the length of text, so callers must make sure that pos + n lies within it.
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// Pads with zeros on the left; a value longer than width is written whole.
void appendDigits(std::string& out, std::int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) out.append(width - s.size(), '0');
  out += s;
}

}  // namespace

Time Time::fromUnix(std::int64_t sec, std::int32_t nsec) {
  std::int64_t s = sec + nsec / kNanos;
  std::int64_t n = nsec % kNanos;
  // The remainder takes the sign of nsec, so a negative one borrows a second: sec 10 with nsec -1
  // becomes 9 s and 999999999 ns.
  if (n < 0) {
    n += kNanos;
    --s;
  }
  return Time{s, static_cast<std::int32_t>(n), localOffset(s), true};
}

Time Time::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return fromUnix(ts.tv_sec, static_cast<std::int32_t>(ts.tv_nsec));
}

Time Time::addSeconds(std::int64_t s) const {
  // The zero time stays zero: "no time" plus a duration is still no time.
  if (!set) return *this;
  // The copy keeps its offset even when the sum crosses a daylight-saving change.
  Time t = *this;
  t.sec += s;
  return t;
}

std::int32_t localOffset(std::int64_t unixSec) {
  const std::time_t t = static_cast<std::time_t>(unixSec);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

std::optional<Time> parseRFC3339(std::string_view s) {
  // 2006-01-02T15:04:05[.fraction](Z|+hh:mm|-hh:mm)
  if (s.size() < 20) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  const auto year = number(s, 0, 4, 0, 9999);
  const auto month = number(s, 5, 2, 1, 12);
  // daysIn needs both values, so this return has to come before the day is read.
  if (!year || !month) return std::nullopt;
  const auto day = number(s, 8, 2, 1, daysIn(*month, *year));
  const auto hour = number(s, 11, 2, 0, 23);
  const auto minute = number(s, 14, 2, 0, 59);
  // A leap second written as 60 is refused.
  const auto second = number(s, 17, 2, 0, 59);
  if (!day || !hour || !minute || !second) return std::nullopt;

  std::size_t pos = 19;
  std::int32_t nsec = 0;
  if (pos + 1 < s.size() && s[pos] == '.' && s[pos + 1] >= '0' && s[pos + 1] <= '9') {
    std::size_t end = pos + 1;
    int digits = 0;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
      // Digits after the ninth are read over but dropped, so the fraction is cut, not rounded.
      if (digits < 9) {
        nsec = nsec * 10 + (s[end] - '0');
        ++digits;
      }
      ++end;
    }
    // Scales a short fraction to nanoseconds: ".5" gives 5, then eight multiplications make
    // 500000000.
    for (; digits < 9; ++digits) nsec *= 10;
    pos = end;
  }

  std::int32_t offset = 0;
  const std::string_view zone = s.substr(pos);
  if (zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return std::nullopt;
    const auto oh = number(zone, 1, 2, 0, 23);
    const auto om = number(zone, 4, 2, 0, 59);
    if (!oh || !om) return std::nullopt;
    offset = (*oh * 60 + *om) * 60;
    if (zone[0] == '-') offset = -offset;
  }

  const std::int64_t local =
      daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
      *hour * 3600 + *minute * 60 + *second;
  // 12:00 at +05:30 has offset 19800 and becomes 06:30 UTC.
  const std::int64_t unix = local - offset;
  if (unix == kZeroInstant && nsec == 0) return Time{};
  return Time{unix, nsec, offset, true};
}

std::string formatRFC3339(const Time& t) {
  if (!t.set) return "0001-01-01T00:00:00Z";
  const std::int64_t local = t.sec + t.offset;
  std::int64_t days = local / 86400;
  std::int64_t rem = local % 86400;
  // Before 1970 the remainder can be negative: local second -1 becomes day -1 at 86399, or
  // 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  const Civil c = civilFromDays(days);
  std::string out;
  out.reserve(35);
  appendDigits(out, c.year, 4);
  out += '-';
  appendDigits(out, c.month, 2);
  out += '-';
  appendDigits(out, c.day, 2);
  out += 'T';
  appendDigits(out, rem / 3600, 2);
  out += ':';
  appendDigits(out, rem / 60 % 60, 2);
  out += ':';
  appendDigits(out, rem % 60, 2);
  if (t.nsec != 0) {
    // Padded to nine digits before trimming, so leading zeros keep their weight: 5000000 ns gives
    // ".005". As nsec is not zero, the trimming stops at a digit.
    std::string frac;
    appendDigits(frac, t.nsec, 9);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  if (t.offset == 0) {
    out += 'Z';
  } else {
    const std::int32_t minutes = (t.offset < 0 ? -t.offset : t.offset) / 60;
    out += t.offset < 0 ? '-' : '+';
    appendDigits(out, minutes / 60, 2);
    out += ':';
    appendDigits(out, minutes % 60, 2);
  }
  return out;
}

}  // namespace quorvan::inline core
