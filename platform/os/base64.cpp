/*
 * Converts bytes to Base64 text and back with OpenSSL's block functions, adding the checks they
 * lack. Encoding feeds input in whole triplets. Decoding first checks the length and that only
 * alphabet characters come before at most two trailing '='. It then lets OpenSSL convert whole
 * quartets and removes the bytes the padding produced.
 */
#include "platform/os/base64.h"

#include <openssl/evp.h>

#include <climits>

namespace platform {
namespace {

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// EVP_EncodeBlock takes an int length; longer input goes in pieces of whole triplets.
constexpr std::size_t kEncodePiece = std::size_t{3} << 28;

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // Each triplet takes four characters, and a partial one is padded to four: 4 bytes need
  // (4+2)/3*4 = 8.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  std::size_t written = 0;
  // Every piece but the last is a multiple of three bytes, so only the last piece carries padding.
  for (std::size_t at = 0; at < bytes.size(); at += kEncodePiece) {
    const std::size_t piece = std::min(kEncodePiece, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                                                        bytes.data() + at, static_cast<int>(piece)));
  }
  text.resize(written);
  return text;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
  // The length goes to EVP_DecodeBlock as an int.
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // OpenSSL would take '=' and white space anywhere; only the alphabet is let through.
  for (std::size_t i = 0; i + padding < text.size(); ++i)
    if (!InAlphabet(text[i])) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  if (text.empty()) return bytes;
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  // EVP_DecodeBlock counts three bytes per quartet, padding included, so any other count means it
  // refused the text; for "YQ==" it gives 3 and the resize keeps 1.
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) return std::nullopt;
  bytes.resize(bytes.size() - padding);
  return bytes;
}

}  // namespace platform
