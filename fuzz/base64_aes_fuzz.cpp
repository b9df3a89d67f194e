// Base64 with AES: the cloud delivers seal pictures as Base64 text encrypted block by block
// with a 16-character picture key. The input gives two bytes of picture size in millimetres,
// the key (the next 16 bytes, made printable as a usable key is) and the Base64 text (the
// rest, cut at a zero byte as the C text it arrives as). The decrypted bytes go on to the
// run-length painter, as a cloud picture does. Separately, encoding any bytes and decoding
// them must give them back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_input.h"
#include "platform/image/vemo_image.h"
#include "sealservice/picture_decode.h"
#include "support/aes.h"
#include "support/helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput input(data, size);
  const std::uint32_t widthMm = input.Byte();
  const std::uint32_t heightMm = input.Byte();
  std::string key = input.Bytes(16);
  for (char& c : key) c = static_cast<char>(0x21 + static_cast<std::uint8_t>(c) % 94);
  const std::string text = input.Rest();

  std::string plain;
  if (sealservice::DecryptCloudPicture(text.c_str(), key, plain)) {
    std::unique_ptr<CVEMO_Image> image = CVEMO_Image::CreateInstance();
    sealservice::DecodeRunLengthInto(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                     widthMm, heightMm, 0x0000FF, *image, nullptr);
  }

  std::vector<std::uint8_t> decoded;
  base64Decode(text, decoded);
  const std::string encoded = base64Encode(text.data(), text.size());
  std::vector<std::uint8_t> back;
  if (base64Decode(encoded, back) != static_cast<int>(text.size()) ||
      std::string(back.begin(), back.end()) != text) {
    std::fprintf(stderr, "Base64 of %zu bytes does not decode to them\n", text.size());
    std::abort();
  }
  if (key.size() == 16) {
    AES aes(reinterpret_cast<const std::uint8_t*>(key.data()));
    std::vector<std::uint8_t> buffer(text.begin(), text.end());
    aes.decrypt(buffer.data(), buffer.size());
  }
  return 0;
}
