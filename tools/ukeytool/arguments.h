// Command-line arguments of ukeytool: positional words and "--name value" options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ukeytool {

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // without the leading "--"
  std::set<std::string> flags;                 // options without a value that were given
  bool help = false;
};

// Splits argv. `valued` names the options that take a value, `flags` those that take none; any
// other "--name" is an error, except --help / -h. Returns nullopt and sets error on a malformed
// line.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                                        std::string& error, const std::set<std::string>& flags = {});

// Integer option within [min, max]; fallback when absent; nullopt (and error) when malformed.
std::optional<long long> IntegerOption(const Arguments& a, const std::string& name, long long fallback, long long min,
                                       long long max, std::string& error);

// A text with control characters shown as \xNN, for printing texts taken from certificates.
std::string Printable(const std::string& text);

}  // namespace ukeytool
