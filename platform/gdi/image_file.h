// Picture files: BMP and PNG loaded by their content and saved in the format their name asks
// for. This is the bitmap-file service the seal placement and the image codec rely on.
// Paths are file-system paths (UTF-8 here).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/image_io.h"

namespace platform::gdi {

// Largest picture file read; the pixel limits of bitmap.h bind first for any sane file.
inline constexpr std::size_t kMaxImageFileSize = 512u * 1024 * 1024;

enum class ImageFileType {
  kFromExtension,  // ".bmp" or ".png", in any letter case
  kBmp,
  kPng,
};

struct SaveOptions {
  ImageFileType type = ImageFileType::kFromExtension;
  WriteMode mode = WriteMode::kReplace;
};

// BMP or PNG bytes, told apart by their first bytes.
bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error);
bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error);

// Writes atomically (image_io.h). False with a reason for an empty picture, a name with
// neither extension when the type comes from it, an existing file under kCreateNew, or a
// failed write; the old file then stays as it was.
bool SaveImageFile(const std::string& path, const Bitmap& bitmap, std::string* error, SaveOptions options = {});

}  // namespace platform::gdi
