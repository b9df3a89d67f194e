// Fuzz entry point for the run-length seal picture decoder. Not part of the build; compile with
// clang -fsanitize=fuzzer,address together with storage/picture/*.cpp and platform/gdi/*.cpp.
#include <cstddef>
#include <cstdint>
#include <span>

#include "storage/picture/seal_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  storage::SealPictureCells cells;
  storage::DecodeSealPicture(std::span(data, size), cells, nullptr);
  return 0;
}
