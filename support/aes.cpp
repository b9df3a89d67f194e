#include "support/aes.h"

#include <openssl/evp.h>

#include <new>

// The block transformation is OpenSSL's AES-128 in ECB mode with padding off, so each
// 16-byte block is deciphered on its own exactly as the cloud service enciphered it.

void AES::ContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

AES::AES(const uint8_t* key) : context_(EVP_CIPHER_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  if (EVP_DecryptInit_ex(context_.get(), EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context_.get(), 0) != 1) {
    // Set-up fails only when the library itself cannot provide the cipher; decrypt() then
    // leaves buffers unchanged.
    context_.reset();
  }
}

AES::~AES() = default;

uint8_t* AES::decryptBlock(uint8_t* block) {
  if (block == nullptr || !context_) return block;
  uint8_t plain[32];
  int written = 0;
  if (EVP_DecryptUpdate(context_.get(), plain, &written, block, 16) == 1 && written == 16) {
    for (int i = 0; i < 16; ++i) block[i] = plain[i];
  }
  return block;
}

uint8_t* AES::decrypt(uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return buffer;
  // Only whole blocks are deciphered; a trailing partial block stays as it came, since the
  // service never sends one and reading past `length` to complete it is not allowed.
  const size_t blocks = length / 16;
  for (size_t i = 0; i < blocks; ++i) decryptBlock(buffer + i * 16);
  return buffer;
}
