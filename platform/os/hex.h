// Bytes as hexadecimal text: two digits a byte, in the case a format asks for, with an optional
// separator between bytes ("AB:CD:EF" for certificate fingerprints).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

enum class HexCase { kLower, kUpper };

// `separator` '\0' puts nothing between the bytes.
std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::kLower, char separator = '\0');

}  // namespace platform
