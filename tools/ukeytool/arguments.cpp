/*
 * Splits a command line into positional words, valued options and flags. It also reads integer
 * options within bounds and shows control characters in texts visibly.
 */
#include "tools/ukeytool/arguments.h"

#include <cstdio>

namespace ukeytool {

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                                        std::string& error, const std::set<std::string>& flags) {
  Arguments out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    // Only words longer than two characters that start with "--" are options, so "--" alone and
    // "-x" are positional. A name found in both sets is treated as a flag.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2);
      if (flags.count(name)) {
        out.flags.insert(name);
        continue;
      }
      if (!valued.count(name)) {
        error = "unknown option " + a;
        return std::nullopt;
      }
      // The value is the next word whatever it looks like, so "--pin-file --days" takes "--days"
      // as the file.
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return std::nullopt;
      }
      // Repeating a valued option is refused, while a repeated flag just stays set.
      if (out.options.count(name)) {
        error = "option " + a + " given twice";
        return std::nullopt;
      }
      out.options[name] = args[++i];
      continue;
    }
    out.positional.push_back(a);
  }
  return out;
}

std::optional<long long> IntegerOption(const Arguments& a, const std::string& name, long long fallback, long long min,
                                       long long max, std::string& error) {
  auto it = a.options.find(name);
  if (it == a.options.end()) return fallback;
  const std::string& text = it->second;
  size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  // At most 19 characters, sign included, and all digits after an optional leading minus; "-" and
  // "+5" are refused.
  if (text.size() == start || text.size() > 19 || text.find_first_not_of("0123456789", start) != std::string::npos) {
    error = "--" + name + " needs a whole number";
    return std::nullopt;
  }
  long long v = std::stoll(text);
  if (v < min || v > max) {
    error = "--" + name + " must lie between " + std::to_string(min) + " and " + std::to_string(max);
    return std::nullopt;
  }
  return v;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass through, so UTF-8 text is kept, while a tab becomes \x09.
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace ukeytool
