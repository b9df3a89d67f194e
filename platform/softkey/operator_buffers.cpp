/*
 * Helpers for the key library's C-style entry points: wide-to-ANSI text narrowing, error-buffer
 * filling and byte copy-out with a size query.
 */
#include "platform/softkey/operator_buffers.h"

#include <cstring>
#include <string_view>

#include "platform/os/codepage.h"
#include "platform/softkey/status.h"

namespace softkey {

std::string NarrowFromWide(const char16_t* text) {
  if (text == nullptr) return {};
  return platform::WideToAnsi(std::u16string_view(text));
}

void SetError(char* error, int* errorSize, const char* text) {
  if (error == nullptr || errorSize == nullptr || *errorSize <= 0) return;
  // The reported size is whatever length the copied text ends up with in the buffer.
  CopyToField(error, static_cast<size_t>(*errorSize), text);
  *errorSize = static_cast<int>(std::strlen(error));
}

int CopyOut(const Bytes& bytes, unsigned char* out, uint32_t* outLength) {
  if (outLength == nullptr) return kBadArgument;
  // A null buffer doubles as a size query: for 20 bytes and *outLength 16 (or a null out),
  // *outLength becomes 20 and the call returns kBufferTooSmall with nothing copied.
  if (out == nullptr || *outLength < bytes.size()) {
    *outLength = static_cast<uint32_t>(bytes.size());
    return kBufferTooSmall;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  *outLength = static_cast<uint32_t>(bytes.size());
  return kOk;
}

}  // namespace softkey
