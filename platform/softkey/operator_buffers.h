// What every key operator does at the key library's C-style boundary: narrow the caller's wide
// texts, write a short reason into its error buffer, and copy bytes out into its buffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/softkey/text.h"

namespace softkey {

// The text in the configured ANSI code page; empty for a null pointer.
std::string NarrowFromWide(const char16_t* text);
// Writes a short ASCII reason into the caller's error buffer of *errorSize bytes and sets
// *errorSize to its length; nothing when either is null or the size is not positive.
void SetError(char* error, int* errorSize, const char* text);
// Copies `bytes` into `out` when it holds them; *outLength gets their count either way.
// kOk, kBufferTooSmall, or kBadArgument for a null length.
int CopyOut(const Bytes& bytes, unsigned char* out, uint32_t* outLength);

}  // namespace softkey
