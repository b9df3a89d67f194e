/*
 * Converts between Bitmaps and PNG through libpng. Reads and in-memory writes use libpng's
 * simplified png_image API, while WritePngRows streams rows through the classic write API into an
 * AtomicFileWriter. Sizes are checked with IsAcceptableSize before pixel memory is taken. In the
 * streaming path a libpng error leaves through KeepMessage's longjmp into WriteRowsWithLibpng, and
 * the caller then frees libpng's structures and either fails or commits.
 */
#include "platform/gdi/png_codec.h"

#include <png.h>

#include <cstring>

namespace platform::gdi {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = "PNG: " + why;
  return false;
}

// The io pointer is the AtomicFileWriter given to png_set_write_fn; the write result is dropped
// here, and WritePngRows relies on Commit to report a failed write.
void WriteToFile(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<AtomicFileWriter*>(png_get_io_ptr(png));
  file->Write(std::span<const std::uint8_t>(data, size));
}

void FlushNothing(png_structp) {}

// The libpng part of WritePngRows. libpng reports errors by longjmp back to the setjmp here,
// so nothing between them may need a destructor: the caller owns the row buffer and the file.
// `why` receives libpng's message through the error handler below.
bool WriteRowsWithLibpng(png_structp png, png_infop info, int width, int height, const PngRowSource* rows,
                         png_bytep row, bool* sourceFailed) {
  // Nonzero when KeepMessage has jumped back after a libpng error, with the message already in
  // `why`.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Seal pictures are a few flat colours: unfiltered rows at the fastest level compress nearly
  // as well as the slower settings at a fraction of the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // The source fills rows as blue, green, red and alpha; png_set_bgr makes libpng swap them into
  // PNG's red-first order.
  png_set_bgr(png);
  for (int y = 0; y < height; ++y) {
    // A refused row is flagged through sourceFailed, so the caller can tell it apart from a libpng
    // error.
    if (!(*rows)(y, row)) {
      *sourceFailed = true;
      return false;
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

void KeepMessage(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = message;
  // A libpng error handler must not return, so it jumps back to the setjmp in WriteRowsWithLibpng.
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePngRows(const std::string& path, int width, int height, const PngRowSource& rows, WriteMode mode,
                  std::string* error) {
  if (!IsAcceptableSize(width, height)) {
    // Checked before the file is opened, so a refused size leaves no temporary file behind.
    return Fail(error, "picture size " + std::to_string(width) + " x " + std::to_string(height) + " is outside what is written");
  }
  AtomicFileWriter file;
  if (!file.Open(path, error)) return false;
  std::string why = "libpng failed";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, KeepMessage, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Fail(error, "out of memory");
  }
  png_set_write_fn(png, &file, WriteToFile, FlushNothing);
  // The only pixel buffer is one row of width * 4 bytes; e.g. a picture 1000 pixels wide needs
  // 4000 bytes whatever its height.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  bool sourceFailed = false;
  const bool written = WriteRowsWithLibpng(png, info, width, height, &rows, row.data(), &sourceFailed);
  // Freed on both paths; on failure the AtomicFileWriter is then destroyed uncommitted, which
  // removes its temporary file.
  png_destroy_write_struct(&png, &info);
  if (!written) return Fail(error, sourceFailed ? "the picture's rows could not be made" : why);
  return file.Commit(mode, error);
}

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
  // Only the header has been read at this point, so a small file that claims 20000 x 20000 is
  // refused before Bitmap::Create takes memory.
  if (!IsAcceptableSize(image.width, image.height)) {
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    return Fail(error, "picture size " + size + " is outside what is read");
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Asking for BGR or BGRA makes libpng convert palette, grey and 16-bit input into the bitmap's
  // 8-bit layout.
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
  // The bitmap is built locally and moved into out only on success, so no failure touches out.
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
  // The first pass has no buffer and only gets the byte count into size; the second writes into a
  // vector of that size.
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
  // size now holds the count actually written.
  bytes.resize(size);
  out = std::move(bytes);
  return true;
}

}  // namespace platform::gdi
