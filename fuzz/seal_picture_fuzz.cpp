// Run-length seal picture decoder: picture bytes from a seal record, a key device or the cloud.
// The size reader and the decoder must agree on what a header holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/picture/seal_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  picture::SealPictureCells cells;
  const int status = picture::DecodeSealPicture(bytes, cells, nullptr);
  if (status == picture::kPictureOk &&
      cells.cells.size() != static_cast<std::size_t>(cells.width) * static_cast<std::size_t>(cells.height)) {
    std::fprintf(stderr, "decoded picture of %dx%d holds %zu cells\n", cells.width, cells.height, cells.cells.size());
    std::abort();
  }
  int width = 0, height = 0;
  picture::ReadSealPictureSize(bytes, width, height, nullptr);
  return 0;
}
