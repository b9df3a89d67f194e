// What every ukeytool command shares: usage and failure reports, PIN files, option values and
// dates as they are printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/ukeytool/arguments.h"

namespace ukeytool {

// Prints the error (when any) and the command's help on standard error; answers 64.
int Usage(const char* help, const std::string& error);
// Prints "ukeytool: MESSAGE" on standard error; answers 1.
int Failed(const std::string& message);
// The first line of a PIN file, without its line break. nullopt when unreadable.
std::optional<std::string> ReadPin(const std::string& path);
// The value of an option, empty when it was not given.
std::string Option(const Arguments& a, const std::string& name);
// "2026-01-31 12:00:00 UTC".
std::string DateText(int64_t seconds);

}  // namespace ukeytool
