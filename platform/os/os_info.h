// What the operating system says about itself: the distribution's name and the machine
// architecture. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// PRETTY_NAME from an os-release text (quotes and escapes removed); empty when absent.
std::string PrettyNameFromOsRelease(std::string_view osReleaseText);

// The distribution's name from /etc/os-release (or /usr/lib/os-release); "Linux" when neither
// names it. UTF-8.
std::string DistributionName();

// "x64", "x86", or the kernel's machine name for other architectures (e.g. "aarch64").
std::string ArchitectureName();

}  // namespace platform
