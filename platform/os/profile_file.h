// Reading Windows-style profile (INI) files, the way the system's settings are kept.
//
// Rules: section and key names compare case-insensitively (ASCII letters); names and values
// are trimmed of blanks and tabs; one pair of matching surrounding quotes (" or ') is removed
// from a value; the first matching key wins (sections of the same name are searched in file
// order); lines ending in CRLF read as lines ending in LF; a UTF-8 byte-order mark is skipped.
// The file is read as UTF-8 when it is valid UTF-8, otherwise in the ANSI code page (GBK by
// default), so files saved by Windows editors in either form read correctly.
// Lines that are neither "[section]" nor "key=value" are ignored.
//
// Every call reads the file anew; nothing is cached. Paths are UTF-16 with "/" separators.
// Safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Copies the value (or, when the key is absent, the default with trailing blanks removed)
// into buffer, cut to size - 1 characters and NUL-terminated; returns the characters copied.
// A size of 0 copies nothing and returns 0.
uint32_t GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view defaultValue, char16_t* buffer, uint32_t size,
                                 std::u16string_view path);

// The leading decimal number of the value (optional sign, wrapping to 32 bits as the Windows
// call does); 0 when the value does not start with a number; the default when the key is
// absent or its value is empty.
uint32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue,
                              std::u16string_view path);

// The same reading as GetPrivateProfileString with a buffer of bufferSize characters,
// returned as a string.
std::u16string ReadProfileString(std::u16string_view section, std::u16string_view key,
                                 std::u16string_view defaultValue, std::u16string_view path,
                                 uint32_t bufferSize = 512);

// The value as it stands in a profile text (already decoded), std::nullopt when the key is
// absent. This is the parser the calls above use; exposed for tests and tools.
std::optional<std::u16string> FindProfileValue(std::u16string_view profileText, std::u16string_view section,
                                               std::u16string_view key);

// Decodes the bytes of a profile file as described above (BOM, UTF-8 or ANSI code page).
std::u16string DecodeProfileBytes(std::string_view bytes);

}  // namespace platform
