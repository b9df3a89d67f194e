/*
 * Reads the os-release file and takes its PRETTY_NAME value with shell-style unquoting, and maps
 * uname's machine name to a short architecture name.
 */
#include "platform/os/os_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>

namespace platform {

std::string PrettyNameFromOsRelease(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps past the line break; after a last line without a break, at passes the end and the loop
    // stops.
    at = end + 1;
    // The first PRETTY_NAME line wins; all other lines are skipped.
    if (line.substr(0, 12) != "PRETTY_NAME=") continue;
    line.remove_prefix(12);
    // Values are shell-style: optionally quoted, with backslash escapes inside quotes.
    std::string value;
    if (!line.empty() && (line.front() == '"' || line.front() == '\'')) {
      const char quote = line.front();
      for (size_t i = 1; i < line.size() && line[i] != quote; ++i) {
        // Inside double quotes a backslash keeps the character after it; single quotes take
        // everything literally up to the closing quote, and a missing closing quote takes the rest
        // of the line.
        if (line[i] == '\\' && quote == '"' && i + 1 < line.size()) ++i;
        value.push_back(line[i]);
      }
    } else {
      value.assign(line);
    }
    return value;
  }
  return {};
}

std::string DistributionName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) continue;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only the first 64 KiB of the file is parsed.
    const std::string name = PrettyNameFromOsRelease(text.substr(0, 64 * 1024));
    if (!name.empty()) return name;
  }
  return "Linux";
}

std::string ArchitectureName() {
  utsname info{};
  // When uname fails, the result is an empty name.
  if (uname(&info) != 0) return {};
  const std::string machine = info.machine;
  if (machine == "x86_64" || machine == "amd64") return "x64";
  // Any four-letter "i?86", such as i386 or i686, becomes "x86".
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return "x86";
  return machine;
}

}  // namespace platform
