// Fuzz entry point for the key library's readers of untrusted bytes: the electronic seal
// parser and the two signature verifiers. Not part of the normal build; build it with clang:
//
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address -I. platform/softkey/fuzz/signature_parsers_fuzz.cpp \
//     -Lbuild/lib/sealcad -l:ElectronicSealSkf.so -Wl,-rpath,build/lib/sealcad -o seal_fuzz
//
// Every input must end in an error code or a released result, never in a crash or a leak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/softkey/seal_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  std::vector<unsigned char> picture(4096);
  tagStampInfoC info{};
  info.picture = picture.data();
  info.pictureCapacity = static_cast<uint32_t>(picture.size());
  SESealParse_SESealDataASN(data, n, &info);

  IResultX* result = nullptr;
  GetSMSignVerifyResult("data", 4, data, n, &result);
  if (result != nullptr) result->Release(1);
  result = nullptr;
  ICryptoX_VerifySignedData("data", 4, data, n, 1, &result);
  if (result != nullptr) result->Release(1);
  return 0;
}
