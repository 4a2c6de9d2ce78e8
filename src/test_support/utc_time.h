// SPDX-License-Identifier: MIT
// Instants given as a UTC date and time, for tests of the clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace test_support {

// Seconds since 1970 of a UTC date and time.
inline std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&utc));
}

}  // namespace test_support
