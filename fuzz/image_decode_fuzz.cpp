// Picture readers: BMP and PNG files told apart by their first bytes, and the packed bitmap
// (a BMP without its file header) that clipboard and key pictures use.
#include <cstdint>
#include <span>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::gdi::Bitmap bitmap;
  platform::gdi::DecodeImage(std::span(data, size), bitmap, nullptr);
  platform::gdi::Bitmap packed;
  platform::gdi::DecodePackedDib(std::span(data, size), packed, nullptr);
  return 0;
}
