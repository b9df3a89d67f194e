// Text conversions between UTF-16, UTF-8 and the byte code pages (GBK, CP1252, ...).
//
// This header is the one place in the code that converts text between encodings; everything
// else calls it. Wide text inside the system is UTF-16 (std::u16string); narrow texts handed to
// the key libraries, JSON and URLs are in the "ANSI code page", a process-wide setting that is
// GBK (CP936) unless SEALCAD_ANSI_CODEPAGE or SetAnsiCodePage says otherwise.
//
// All functions are thread-safe. None of them throws on bad input or crashes: the exact
// conversions answer std::nullopt, the lossy ANSI ones substitute characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Exact conversions; std::nullopt on invalid input (unpaired surrogate, bad UTF-8). Never crash.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Lossy forms for texts that must be shown or stored anyway: an unpaired surrogate becomes
// U+FFFD in UTF-8, and every invalid UTF-8 sequence becomes one U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// Appends the UTF-8 bytes of one code point, bit for bit; what to do with surrogates and
// values past U+10FFFF is the caller's to decide before.
void AppendUtf8(std::string& out, char32_t codePoint);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// The ANSI code page: a process setting, "GBK" (CP936) by default (environment variable
// SEALCAD_ANSI_CODEPAGE overrides the default; SetAnsiCodePage changes it). Characters the code
// page cannot hold become its default character '?'. Invalid bytes on decoding become U+FFFD.
std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
// A name that iconv does not know leaves the setting unchanged.
void SetAnsiCodePage(const std::string& iconvName);
std::string AnsiCodePage();

// True when iconv can convert between UTF-16 and this code page.
bool IsKnownCodePage(const std::string& codePage);

// Any iconv code-page name (e.g. "CP1252", "GBK", "BIG5", "SHIFT_JIS"). Both give std::nullopt
// for an unknown code page; decoding also for bytes that are not valid in the code page.
std::optional<std::u16string> DecodeCodePage(std::string_view bytes, const std::string& codePage);
std::optional<std::string> EncodeCodePage(std::u16string_view text, const std::string& codePage);  // nullopt if a char cannot be held

// Lossy decoding in any code page: invalid bytes become U+FFFD. Unknown code page: empty text.
std::u16string DecodeCodePageLossy(std::string_view bytes, const std::string& codePage);

}  // namespace platform
