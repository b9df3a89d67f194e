/*
 * Encrypts a seal picture for delivery. It checks the key, pads the picture with zero bytes to
 * whole 16-byte blocks, encrypts it with AES-128 in ECB mode without OpenSSL's own padding, and
 * returns the Base64 text.
 */
#include "tools/sealcloud/picture_cipher.h"

#include <openssl/evp.h>

#include <memory>

#include "support/helpers.h"

namespace sealcloud {

bool IsValidPictureKey(const std::string& key) {
  if (key.size() != 16) return false;
  for (const char c : key) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

std::optional<std::string> EncryptPicture(const std::vector<uint8_t>& picture, const std::string& key) {
  if (!IsValidPictureKey(key)) return std::nullopt;
  std::vector<uint8_t> plain = picture;
  // Example: a 20-byte picture becomes 32 bytes and gives 44 Base64 characters; an empty picture
  // stays empty.
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  std::vector<uint8_t> cipher(plain.size() + 16);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                 &EVP_CIPHER_CTX_free);
  int written = 0;
  int last = 0;
  // Padding is switched off because the input is already whole blocks, so the final call adds
  // nothing.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                         nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_EncryptUpdate(context.get(), cipher.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), cipher.data() + written, &last) != 1) {
    return std::nullopt;
  }
  return base64Encode(cipher.data(), static_cast<size_t>(written + last));
}

}  // namespace sealcloud
