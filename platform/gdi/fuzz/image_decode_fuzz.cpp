// Fuzz entry point for the picture readers (BMP, packed bitmap, PNG). Not part of the build;
// compile with clang -fsanitize=fuzzer,address together with platform/gdi/*.cpp.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::gdi::Bitmap bitmap;
  platform::gdi::DecodeImage(std::span(data, size), bitmap, nullptr);
  platform::gdi::DecodePackedDib(std::span(data, size), bitmap, nullptr);
  return 0;
}
