#include "platform/gdi/png_codec.h"

#include <png.h>

#include <cstring>

namespace platform::gdi {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = "PNG: " + why;
  return false;
}

}  // namespace

bool IsPngSignature(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool DecodePng(std::span<const std::uint8_t> file, Bitmap& out, std::string* error) {
  if (!IsPngSignature(file)) return Fail(error, "no PNG signature");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    return Fail(error, image.message);
  }
  if (!IsAcceptableSize(image.width, image.height)) {
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    return Fail(error, "picture size " + size + " is outside what is read");
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  Bitmap bitmap;
  bitmap.Create(static_cast<int>(image.width), static_cast<int>(image.height),
                alpha ? PixelFormat::kArgb32 : PixelFormat::kRgb24);
  // With 8-bit channels the row stride counted in channels equals the pitch in bytes.
  if (!png_image_finish_read(&image, nullptr, bitmap.bits(), static_cast<png_int_32>(bitmap.pitch()), nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return Fail(error, why);
  }
  png_image_free(&image);
  out = std::move(bitmap);
  return true;
}

bool EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out, std::string* error) {
  if (bitmap.empty()) return Fail(error, "empty picture");
  // libpng's three-channel layout has no room for the unused fourth byte of kRgb32.
  const Bitmap converted =
      bitmap.format() == PixelFormat::kRgb32 ? bitmap.ConvertedTo(PixelFormat::kRgb24) : Bitmap();
  const Bitmap& source = converted.empty() ? bitmap : converted;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(source.width());
  image.height = static_cast<png_uint_32>(source.height());
  image.format = source.hasAlpha() ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  const auto stride = static_cast<png_int_32>(source.pitch());
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, source.bits(), stride, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return Fail(error, why);
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, source.bits(), stride, nullptr)) {
    const std::string why = image.message;
    png_image_free(&image);
    return Fail(error, why);
  }
  png_image_free(&image);
  bytes.resize(size);
  out = std::move(bytes);
  return true;
}

}  // namespace platform::gdi
