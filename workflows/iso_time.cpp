/*
 * Formats seconds since 1970 as UTC ISO 8601 text using POSIX gmtime_r and snprintf.
 */
#include "workflows/iso_time.h"

#include <cstdio>
#include <ctime>

namespace workflows {

std::string IsoUtcTime(std::int64_t secondsSince1970) {
  if (secondsSince1970 == 0) return {};
  const std::time_t time = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  // Years outside 0 to 9999 give empty text, which keeps the year field at exactly four digits.
  if (gmtime_r(&time, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace workflows
