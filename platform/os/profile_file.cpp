/*
 * Reads one value from a Windows-style INI profile. ReadProfileValue loads the file's bytes,
 * DecodeProfileBytes turns them into UTF-16 text, and FindProfileValue scans that text line by
 * line for the key inside the named section. GetPrivateProfileString and GetPrivateProfileInt
 * build on that read and fall back to a default when the file or key is missing, and
 * ReadProfileString wraps the buffer form into a string. Nothing is kept between calls.
 */
#include "platform/os/profile_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/os/codepage.h"
#include "platform/os/paths.h"

namespace platform {
namespace {

// A profile file larger than this is not a settings file; it reads as absent.
constexpr std::streamoff kLargestProfile = 16 * 1024 * 1024;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds ASCII capitals only; every other character, including non-ASCII letters, must match
// exactly. For example 'S' (0x53) becomes 's' (0x73).
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// One pair is stripped only when there are at least two characters and both ends hold the same
// quote, so a lone or unbalanced quote such as "v is kept as written.
std::u16string_view Unquote(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::u16string> ReadProfileValue(std::u16string_view section, std::u16string_view key,
                                               std::u16string_view path) {
  const std::string native = ToNativePath(path);
  // Only a regular file is a profile: opening a named pipe put in its place would wait for a
  // writer forever, and a folder has nothing to read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(native, error)) return std::nullopt;
  std::ifstream file(native, std::ios::binary);
  if (!file) return std::nullopt;
  // The size comes from seeking to the end; a failed tellg gives -1, which, like a file over 16
  // MiB, reads as absent and sends callers to their default.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kLargestProfile) return std::nullopt;
  file.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!file.read(bytes.data(), size)) return std::nullopt;
  return FindProfileValue(DecodeProfileBytes(bytes), section, key);
}

}  // namespace

std::u16string DecodeProfileBytes(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // UTF-16LE with its byte-order mark, as Windows editors save "Unicode" text.
    std::u16string text;
    // Each unit is the low byte followed by the high byte; a lone trailing byte is dropped because
    // the loop needs two bytes left.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Text that fails the UTF-8 check, after any UTF-8 mark is skipped, is read in the ANSI code
  // page instead.
  if (IsValidUtf8(bytes)) return Utf8ToUtf16Lossy(bytes);
  return AnsiToWide(bytes);
}

std::optional<std::u16string> FindProfileValue(std::u16string_view text, std::u16string_view section,
                                               std::u16string_view key) {
  const std::u16string_view wantedSection = Trim(section);
  const std::u16string_view wantedKey = Trim(key);
  bool inSection = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      // A header without its closing bracket still names a section, as Windows reads it.
      const std::u16string_view name = Trim(line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1));
      // A header whose name does not match turns matching off until a later header of the wanted
      // name, so same-named sections are searched in file order.
      inSection = SameName(name, wantedSection);
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find(u'=');
    // Lines without '=' are skipped; the split is at the first '=', so "Eq=a=b" gives key Eq and
    // value "a=b".
    if (equals == std::u16string_view::npos) continue;
    if (!SameName(Trim(line.substr(0, equals)), wantedKey)) continue;
    // Trimming comes before unquoting, so blanks inside the quotes survive: a value of  "  x  "
    // yields "  x  " without its quotes.
    return std::u16string(Unquote(Trim(line.substr(equals + 1))));
  }
  return std::nullopt;
}

uint32_t GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view defaultValue, char16_t* buffer, uint32_t size,
                                 std::u16string_view path) {
  // A null buffer or a zero size returns 0 before the file is read.
  if (buffer == nullptr || size == 0) return 0;
  std::u16string value;
  if (auto found = ReadProfileValue(section, key, path)) {
    value = std::move(*found);
  } else {
    std::u16string_view fallback = defaultValue;
    while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
    value.assign(fallback);
  }
  // One slot is kept for the terminating NUL: a 2000-character value with size 512 copies 511.
  const size_t copied = std::min<size_t>(value.size(), size - 1);
  value.copy(buffer, copied);
  buffer[copied] = u'\0';
  return static_cast<uint32_t>(copied);
}

std::u16string ReadProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view defaultValue, std::u16string_view path, uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  std::u16string buffer(bufferSize, u'\0');
  const uint32_t length = GetPrivateProfileString(section, key, defaultValue, buffer.data(), bufferSize, path);
  buffer.resize(length);
  return buffer;
}

uint32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue,
                              std::u16string_view path) {
  const auto value = ReadProfileValue(section, key, path);
  // An empty value acts like a missing key and gives the default, while a value without leading
  // digits gives 0.
  if (!value || value->empty()) return static_cast<uint32_t>(defaultValue);
  std::u16string_view text = *value;
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // Digits accumulate modulo 2^32, as the Windows call's conversion does.
  uint32_t number = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // For example "42abc" stops at 'a' giving 42, and "4294967297" wraps to 1.
    number = number * 10u + static_cast<uint32_t>(c - u'0');
  }
  // A minus sign negates in unsigned arithmetic: "-5" gives 0 - 5 = 0xFFFFFFFB, which is -5 as an
  // int32_t.
  return negative ? 0u - number : number;
}

}  // namespace platform
