#include "platform/os/local_time.h"

#include <limits>

namespace platform {

std::optional<std::tm> ToLocalTime(int64_t time) {
  if (time < std::numeric_limits<std::time_t>::min() || time > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  const std::time_t value = static_cast<std::time_t>(time);
  std::tm local{};
  // localtime_r fails (null) when the year does not fit an int.
  if (localtime_r(&value, &local) == nullptr) return std::nullopt;
  return local;
}

long LocalUtcOffsetSeconds(int64_t time) {
  const auto local = ToLocalTime(time);
  return local ? local->tm_gmtoff : 0;
}

}  // namespace platform
