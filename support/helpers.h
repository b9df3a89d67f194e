// Small helpers shared by the seal service, the drawing storage and the cloud client:
// MD5 and its hex form, Base64, the date-time texts, the delimited-field reader, the module
// folder and two numeric helpers. All are pure functions of their arguments (the time texts
// also of the local time zone) and safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// MD5 (RFC 1321) of length bytes.
std::array<uint8_t, 16> md5(const void* bytes, size_t length);
// 32 lower-case hex digits of a 16-byte digest.
std::string toHex16(const uint8_t* sixteenBytes);
std::string toHex16(const std::array<uint8_t, 16>& digest);

// Decodes Base64 (RFC 4648 alphabet) into out and returns the number of bytes, or -1 when the
// text is not Base64. Leading blanks and tabs are skipped; trailing blanks, tabs, CR, LF and
// '-' are dropped while more than 3 characters remain; the rest must be a multiple of 4
// characters long, and each '=' shortens the result by one byte.
int base64Decode(std::string_view text, std::vector<uint8_t>& out);
// Standard Base64 with '=' padding, no line breaks.
std::string base64Encode(const void* bytes, size_t length);

// Date-time texts of a time value (seconds since 1970, UTC), shown in local time. Empty text
// when the time cannot be converted.
std::u16string formatCompactTime(int64_t time);   // "20210304102030"
std::u16string formatDashTime(int64_t time);      // "2021-03-04 10:20:30"
// "2021/03/04 10:20:30", with withZone followed by " +08'00'" (whole hours east of UTC).
std::u16string formatSlashTime(int64_t time, bool withZone);

// The n-th field (1 = first) of text split at delimiter; empty for n < 1 or beyond the last.
std::u16string getField(std::u16string_view text, char16_t delimiter, int n);
std::string getField(std::string_view text, char delimiter, int n);

// The folder of the module that holds this code (the plug-in module, or a test program),
// ending in "/".
std::u16string getModuleFolder();

// True when the first 13 bytes are all ASCII letters or digits (a run-length seal picture);
// false for fewer than 13 bytes.
bool isRunLengthPicture(const uint8_t* bytes, size_t length);

// floor(x + 0.3) for x > 0, else ceil(x - 0.3): rounds up from a fraction of .7.
int roundAt07(double x);

// 1 "单位印章", 2 "个人印章", anything else "单位印章".
std::u16string sealKindName(int number);
