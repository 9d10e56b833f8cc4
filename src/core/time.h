#pragma once
// A point in time with the zone offset it was given in. The zero value means "no time".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvan::inline core {

struct Time {
  std::int64_t sec = 0;     // Unix seconds
  std::int32_t nsec = 0;    // 0..999999999
  std::int32_t offset = 0;  // seconds east of UTC
  bool set = false;         // false: the zero time

  bool isZero() const { return !set; }
  // Same instant (offsets may differ).
  bool sameInstant(const Time& o) const { return set == o.set && sec == o.sec && nsec == o.nsec; }
  bool operator==(const Time&) const = default;

  // Unix seconds (and nanoseconds) in the local time zone.
  static Time fromUnix(std::int64_t sec, std::int32_t nsec = 0);
  // The clock now, in the local time zone.
  static Time now();
  Time addSeconds(std::int64_t s) const;
};

// RFC 3339 with optional fractional seconds and a zone offset or "Z"; no offset fails.
std::optional<Time> parseRFC3339(std::string_view text);
// RFC 3339 with the kept offset ("Z" for offset 0), fractional seconds only when non-zero.
std::string formatRFC3339(const Time& t);
// The local zone's offset from UTC at the given instant, in seconds.
std::int32_t localOffset(std::int64_t unixSec);

}  // namespace quorvan::inline core
