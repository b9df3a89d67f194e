/*
 * Writes each byte as its high nibble, then its low nibble, each looked up in a sixteen-digit
 * table of the asked case.
 */
#include "platform/os/hex.h"

namespace platform {

std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters, char separator) {
  const char* digits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * (separator != '\0' ? 3 : 2));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes only between bytes; for example, 0x0f then 0xa5 with ':' gives "0f:a5".
    if (i > 0 && separator != '\0') text += separator;
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace platform
