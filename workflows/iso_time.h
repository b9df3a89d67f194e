// Times in reports: ISO 8601 in UTC ("2024-05-01T09:30:00Z"), the same on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace workflows {

// Empty for 0 (no time) and for a value the C library cannot convert.
std::string IsoUtcTime(std::int64_t secondsSince1970);

}  // namespace workflows
