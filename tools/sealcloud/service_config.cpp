/*
 * Reads the service's config.ini into ServiceKeys in two passes over the decoded text. The first
 * pass walks it line by line and refuses, with file and line number, any malformed line, unknown
 * section or unknown key. Only a file that passes is then read again through the platform profile
 * lookup for its two values. A missing or empty RequestKey falls back to the client's built-in
 * key, while PictureKey is taken as written and may stay empty.
 */
#include "tools/sealcloud/service_config.h"

#include <fstream>
#include <sstream>

#include "cloud/client_environment.h"
#include "platform/os/codepage.h"
#include "platform/os/profile_file.h"

namespace sealcloud {
namespace {

// The whole file is read before this limit is checked, so a larger file is refused only after it
// has been loaded.
constexpr std::streamoff kMaxConfigSize = 64 * 1024;

// Strips spaces, tabs and carriage returns at both ends; a line of only those characters becomes
// empty.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Case-insensitive for ASCII letters only. The lengths are compared first, so the loop never reads
// past either string.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool LoadServiceKeys(const std::string& path, ServiceKeys* keys, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the config file (it must exist; see sealcloud --help)";
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (static_cast<std::streamoff>(bytes.size()) > kMaxConfigSize) {
    *error = path + ": the config file is larger than " + std::to_string(kMaxConfigSize) + " bytes";
    return false;
  }
  // The file is decoded as the system's profiles are (byte-order mark, UTF-8 or the ANSI code
  // page); the values are then read with the same profile reader.
  const std::u16string text = platform::DecodeProfileBytes(bytes);
  std::istringstream lines(platform::Utf16ToUtf8Lossy(text));
  std::string section;
  int number = 0;
  // Blank and comment lines are counted too, so the line numbers in messages match the file as an
  // editor shows it.
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const std::string where = path + ": line " + std::to_string(number) + ": ";
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        *error = where + "a section line must end with \"]\"";
        return false;
      }
      // The name between the brackets is trimmed and compared without case, so "[ server ]" is
      // accepted.
      section = Trim(line.substr(1, line.size() - 2));
      if (!SameName(section, "SERVER")) {
        *error = where + "unknown section [" + section + "]";
        return false;
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      *error = where + "neither a [section] nor a key=value line";
      return false;
    }
    const std::string key = Trim(line.substr(0, equals));
    // A key=value line before any section header is refused, even if its key is known.
    if (section.empty()) {
      *error = where + "key \"" + key + "\" outside a section";
      return false;
    }
    if (!SameName(key, "RequestKey") && !SameName(key, "PictureKey")) {
      *error = where + "unknown key \"" + key + "\" in [" + section + "]";
      return false;
    }
  }
  // An absent and an empty RequestKey both end up as the default key; only a non-empty value
  // replaces it.
  const std::u16string requestKey = platform::FindProfileValue(text, u"SERVER", u"RequestKey").value_or(u"");
  keys->requestKey = platform::Utf16ToUtf8Lossy(requestKey.empty() ? cloud::kDefaultRequestKey : requestKey);
  const std::u16string pictureKey = platform::FindProfileValue(text, u"SERVER", u"PictureKey").value_or(u"");
  keys->pictureKey = platform::Utf16ToUtf8Lossy(pictureKey);
  return true;
}

}  // namespace sealcloud
