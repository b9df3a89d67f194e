// Local-time conversion of time values (seconds since 1970, UTC), with the time zone of the
// process (TZ). Thread-safe (uses the reentrant C library calls).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// The broken-down local time, or std::nullopt when the value is outside what the C library
// can convert (or its year does not fit an int).
std::optional<std::tm> ToLocalTime(int64_t time);

// The local offset from UTC in seconds east (e.g. 28800 for UTC+8) at the given time.
long LocalUtcOffsetSeconds(int64_t time);

}  // namespace platform
