/*
 * Implements the shared helpers on top of OpenSSL's digest and the platform's hex, Base64,
 * local-time, path and text routines. Base64 decoding trims the text before the platform decoder
 * sees it. The three time texts share one local-time conversion and widen their ASCII output to
 * UTF-16. Field lookup is a single template used for both string widths.
 */
#include "support/helpers.h"

#include <openssl/evp.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/os/base64.h"
#include "platform/os/codepage.h"
#include "platform/os/hex.h"
#include "platform/os/local_time.h"
#include "platform/os/paths.h"

// A null pointer is hashed as zero bytes through kNothing, so md5(nullptr, n) gives the digest of
// empty input whatever n is.
std::array<uint8_t, 16> md5(const void* bytes, size_t length) {
  std::array<uint8_t, 16> digest{};
  unsigned int size = 0;
  static const uint8_t kNothing = 0;
  EVP_Digest(bytes != nullptr ? bytes : &kNothing, bytes != nullptr ? length : 0, digest.data(), &size, EVP_md5(),
             nullptr);
  return digest;
}

// Reads exactly 16 bytes from sixteenBytes.
std::string toHex16(const uint8_t* sixteenBytes) { return platform::HexText(std::span(sixteenBytes, 16)); }

std::string toHex16(const std::array<uint8_t, 16>& digest) { return toHex16(digest.data()); }

namespace {

bool IsTrailingJunk(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-'; }

}  // namespace

int base64Decode(std::string_view text, std::vector<uint8_t>& out) {
  // out is emptied first, so after a -1 result it holds nothing.
  out.clear();
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  std::string_view body = text.substr(begin);
  while (body.size() > 3 && IsTrailingJunk(body.back())) body.remove_suffix(1);
  // Four characters decode to at most three bytes, so this bound keeps the returned count within
  // int.
  if (body.size() / 4 * 3 > static_cast<size_t>(INT_MAX)) return -1;
  std::optional<std::vector<uint8_t>> bytes = platform::Base64Decode(body);
  if (!bytes) return -1;
  out = std::move(*bytes);
  return static_cast<int>(out.size());
}

std::string base64Encode(const void* bytes, size_t length) { return platform::Base64Encode(bytes, length); }

namespace {

std::u16string Ascii(const char* text) {
  std::u16string wide;
  // Each byte becomes one UTF-16 unit of the same value; the texts passed in are digits and
  // punctuation.
  for (; *text != '\0'; ++text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return wide;
}

// Formats the local time with one of the two fixed layouts; empty when it cannot be converted.
std::u16string FormatFields(int64_t time, const char* layout) {
  const auto local = platform::ToLocalTime(time);
  if (!local) return {};
  char buffer[64];
  // tm_year counts from 1900 and tm_mon from 0, so 2021-03-04 is passed as 2021, 3, 4; both
  // layouts take the six fields in this order.
  std::snprintf(buffer, sizeof buffer, layout, local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                local->tm_hour, local->tm_min, local->tm_sec);
  return Ascii(buffer);
}

}  // namespace

std::u16string formatCompactTime(int64_t time) { return FormatFields(time, "%04d%02d%02d%02d%02d%02d"); }

std::u16string formatDashTime(int64_t time) { return FormatFields(time, "%04d-%02d-%02d %02d:%02d:%02d"); }

std::u16string formatSlashTime(int64_t time, bool withZone) {
  const auto local = platform::ToLocalTime(time);
  if (!local) return {};
  char text[64];
  // strftime returns 0 when the text does not fit, and that gives empty text.
  if (std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &*local) == 0) return {};
  if (!withZone) return Ascii(text);
  // The zone is the offset in force at that time (daylight saving included), in whole hours,
  // the fraction of a half-hour zone dropped.
  const long hours = platform::LocalUtcOffsetSeconds(time) / 3600;
  char zoned[96];
  // %+03ld prints a sign and at least two digits, so 8 gives +08 and -5 gives -05; the division
  // truncates toward zero, so 19800 seconds gives +05.
  std::snprintf(zoned, sizeof zoned, "%s %+03ld'00'", text, hours);
  return Ascii(zoned);
}

namespace {

template <typename Char>
std::basic_string<Char> FieldOf(std::basic_string_view<Char> text, Char delimiter, int n) {
  // The loop skips n-1 delimiters; for "a@@c" with n = 2, start becomes 2 and the next '@' is also
  // at 2, so the field is empty.
  if (n < 1) return {};
  size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const size_t next = text.find(delimiter, start);
    if (next == std::basic_string_view<Char>::npos) return {};
    start = next + 1;
  }
  const size_t end = text.find(delimiter, start);
  // With no further delimiter, the field runs to the end of the text.
  return std::basic_string<Char>(text.substr(start, end == std::basic_string_view<Char>::npos ? end : end - start));
}

}  // namespace

std::u16string getField(std::u16string_view text, char16_t delimiter, int n) { return FieldOf(text, delimiter, n); }

std::string getField(std::string_view text, char delimiter, int n) { return FieldOf(text, delimiter, n); }

std::u16string getModuleFolder() {
  // The address of this very function identifies the module that holds it.
  return platform::FolderOf(platform::ModulePathOf(reinterpret_cast<const void*>(&getModuleFolder)));
}

bool isRunLengthPicture(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < 13) return false;
  for (size_t i = 0; i < 13; ++i) {
    const uint8_t c = bytes[i];
    // Only ASCII ranges are accepted, so any byte above 0x7F rejects the picture.
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return false;
  }
  return true;
}

int roundAt07(double x) {
  // Adding 0.3 before flooring puts the rounding point at .7: 2.7 gives floor(3.0) = 3 and 2.69
  // gives floor(2.99) = 2; negatives mirror this with ceil.
  const double rounded = x > 0 ? std::floor(x + 0.3) : std::ceil(x - 0.3);
  // Converting a value outside int (or NaN) is undefined; such sizes are clamped instead.
  if (std::isnan(rounded)) return 0;
  // INT_MAX is exact as a double, so 1e300 is clamped here without being converted.
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

// Only 2 selects the first text; every other number, 0 and negatives included, selects the second.
std::u16string sealKindName(int number) { return number == 2 ? u"个人印章" : u"单位印章"; }
