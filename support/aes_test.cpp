/*
 * Checks AES decryption against a known key, ciphertext and plaintext: one block deciphered in
 * place, two equal blocks deciphering independently, and lengths that are not whole blocks, where
 * only full blocks may change and every remaining byte must stay as it was.
 */
#include "support/aes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The AES-128 example of FIPS-197, appendix C.1.
const uint8_t kKey[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const uint8_t kPlain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const uint8_t kCipher[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                             0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};

// Copies the bytes into a vector so EXPECT_EQ compares and prints contents rather than pointers.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(AES, DecryptsTheStandardExampleInPlace) {
  AES aes(kKey);
  uint8_t block[16];
  std::memcpy(block, kCipher, 16);
  // The returned pointer must be the buffer itself, because decryption happens in place.
  EXPECT_EQ(aes.decryptBlock(block), block);
  EXPECT_EQ(Bytes(block, 16), Bytes(kPlain, 16));
}

TEST(AES, BlocksAreIndependent) {
  // Two equal cipher blocks give two equal plain blocks: no chaining between them.
  AES aes(kKey);
  uint8_t buffer[32];
  std::memcpy(buffer, kCipher, 16);
  std::memcpy(buffer + 16, kCipher, 16);
  EXPECT_EQ(aes.decrypt(buffer, sizeof buffer), buffer);
  EXPECT_EQ(Bytes(buffer, 16), Bytes(kPlain, 16));
  EXPECT_EQ(Bytes(buffer + 16, 16), Bytes(kPlain, 16));
}

TEST(AES, LengthsThatAreNotWholeBlocks) {
  struct Case {
    const char* name;
    size_t length;
    size_t decipheredBlocks;
  } cases[] = {
      {"zero length", 0, 0},
      {"shorter than a block", 7, 0},
      {"one block and one byte", 17, 1},
      {"two blocks less one byte", 31, 1},
  };
  AES aes(kKey);
  for (const auto& c : cases) {
    // Exactly `length` bytes on the heap, so the sanitizer build catches any access past it.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[c.length == 0 ? 1 : c.length]);
    // Byte i gets kCipher[i % 16], so every whole block equals kCipher; at length 17, byte 16 is
    // kCipher[0].
    for (size_t i = 0; i < c.length; ++i) buffer[i] = kCipher[i % 16];
    const std::vector<uint8_t> before = Bytes(buffer.get(), c.length);
    aes.decrypt(buffer.get(), c.length);
    for (size_t b = 0; b < c.decipheredBlocks; ++b) {
      EXPECT_EQ(Bytes(buffer.get() + 16 * b, 16), Bytes(kPlain, 16)) << c.name;
    }
    // tail is the first byte decrypt leaves alone: for length 31 it is 16, so the last 15 bytes
    // must match the snapshot.
    const size_t tail = c.decipheredBlocks * 16;
    EXPECT_EQ(Bytes(buffer.get() + tail, c.length - tail), std::vector<uint8_t>(before.begin() + tail, before.end()))
        << c.name << ": the partial block stays as it was";
  }
  // A null buffer comes back as null even when the length is nonzero.
  EXPECT_EQ(aes.decrypt(nullptr, 16), nullptr);
}

}  // namespace
