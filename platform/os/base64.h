// Base64 (the RFC 4648 alphabet, '=' padding, no line breaks), converted by OpenSSL. Callers
// that accept text with white space or other framing remove it before decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
inline std::string Base64Encode(const void* bytes, std::size_t size) {
  return Base64Encode(std::span(static_cast<const std::uint8_t*>(bytes), size));
}

// Decodes text that is nothing but Base64: a multiple of four characters of the alphabet, with
// '=' only as the last one or two. Nothing for anything else (such as '=' inside the text,
// which would make the byte count disagree with the data).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace platform
