// AES: AES-128 decryption in ECB mode, in place, for the seal pictures the cloud service
// delivers encrypted. There is no encryption direction, no chaining and no padding handling.
//
// The object holds only the expanded key; it is cheap, owns nothing outside itself and may be
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

class AES {
 public:
  // key: 16 bytes.
  explicit AES(const uint8_t* key);
  virtual ~AES();
  AES(const AES&) = delete;
  AES& operator=(const AES&) = delete;

  // Decrypts the 16 bytes at block in place and returns block.
  uint8_t* decryptBlock(uint8_t* block);
  // Decrypts whole 16-byte blocks from offset 0 in place and returns buffer. A trailing
  // partial block (length not a multiple of 16) is left as it is; no byte at or beyond
  // length is read or written. A null buffer or a zero length does nothing.
  uint8_t* decrypt(uint8_t* buffer, size_t length);

 private:
  struct ContextFree {
    void operator()(evp_cipher_ctx_st* context) const;
  };
  // The cipher context, set up once with the key; owned by this object.
  std::unique_ptr<evp_cipher_ctx_st, ContextFree> context_;
};
