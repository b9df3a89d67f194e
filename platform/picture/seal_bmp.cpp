// ReadSealBmp: the BMP reader of the picture encoder, built on the platform's BMP decoder so
// that there is one place that parses BMP bytes.
#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_io.h"
#include "platform/picture/seal_picture.h"

namespace picture {

namespace {
// A 24-bit picture of the largest bitmap size is 2.7 GB; anything larger than this cap is
// refused before reading. Seal pictures are a few hundred kilobytes.
constexpr std::size_t kMaxSealBmpFileSize = 256u * 1024 * 1024;
}  // namespace

bool ReadSealBmp(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height, int& bitCount,
                 std::string* error) {
  std::vector<std::uint8_t> file;
  if (!platform::gdi::ReadFileBytes(path, kMaxSealBmpFileSize, file, error)) return false;
  platform::gdi::Bitmap bitmap;
  if (!platform::gdi::DecodeBmp(file, bitmap, error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  const int w = bitmap.width();
  const int h = bitmap.height();
  const int bpp = bitmap.bytesPerPixel();
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    // Bitmap rows run top-down; the seal BMP layout keeps the file's bottom-up order.
    const std::uint8_t* src = bitmap.row(y);
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      dst[x * 3 + 0] = src[x * bpp + 0];
      dst[x * 3 + 1] = src[x * bpp + 1];
      dst[x * 3 + 2] = src[x * bpp + 2];
    }
  }
  pixels = std::move(out);
  width = w;
  height = h;
  bitCount = 24;
  return true;
}

}  // namespace picture
