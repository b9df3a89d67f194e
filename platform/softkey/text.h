// Text helpers of the key library: Base64 and the narrow fixed-size fields of the records it
// fills for its callers.
//
// Texts are kept in UTF-8 inside the key device folder; narrow texts handed to callers are in
// the configured ANSI code page (platform/os/codepage.h does the conversion).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace softkey {

using Bytes = std::vector<unsigned char>;

std::string Base64Encode(const unsigned char* data, size_t size);
inline std::string Base64Encode(const Bytes& data) { return Base64Encode(data.data(), data.size()); }
// Strict standard alphabet; ASCII white space is skipped. nullopt on any other byte or bad length.
std::optional<Bytes> Base64Decode(std::string_view text);

// UTF-8 text to the ANSI code page.
std::string Utf8ToAnsi(std::string_view utf8);
// ANSI code page text to UTF-8 (lossy: invalid bytes become U+FFFD).
std::string AnsiToUtf8(std::string_view ansi);

// The one form a PIN takes before a key is derived from it or checked against it: its
// characters in UTF-8. Tools hand the library UTF-8 PINs; the key operator receives the PIN in
// the ANSI code page and converts it with this, so the same typed PIN opens the key from every
// caller. Bytes that are not valid in the code page are kept as they are.
std::string CanonicalPinFromAnsi(std::string_view ansiPin);

// Copies text into a fixed narrow field of `capacity` bytes, always zero-terminated and
// zero-filled. A text that does not fit is cut so that no lone lead byte of a double-byte
// character is left at its end.
void CopyToField(char* field, size_t capacity, std::string_view text);

// Reads a zero-terminated narrow text from a fixed field without reading past its end.
std::string FieldText(const char* field, size_t capacity);

// Overwrites a string's bytes before it is released (PINs).
void WipeString(std::string& s);

}  // namespace softkey
