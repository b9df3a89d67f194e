// Seal pictures as the service delivers them: the run-length picture, padded with zero
// bytes to whole 16-byte blocks, encrypted with AES-128 in ECB mode under the picture key,
// then Base64. The client side decrypts block by block and removes no padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sealcloud {

// True when the key is usable: exactly 16 printable ASCII characters.
bool IsValidPictureKey(const std::string& key);

// The Base64 text of the encrypted picture; nothing when the key is not valid.
std::optional<std::string> EncryptPicture(const std::vector<uint8_t>& picture, const std::string& key);

}  // namespace sealcloud
