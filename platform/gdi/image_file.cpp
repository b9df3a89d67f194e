/*
 * Turns picture bytes into a Bitmap by looking at their first bytes, and picks an encoder for a
 * save from an explicit type or from the name's extension. Loading reads the whole file through
 * ReadFileBytes under kMaxImageFileSize before decoding. Saving encodes fully in memory and hands
 * the bytes to WriteFileAtomically.
 */
#include "platform/gdi/image_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/png_codec.h"

namespace platform::gdi {
namespace {

// Only the text side is lowered, so tail must be given in lower case; "d.Png" matches ".png"
// because 'P' becomes 'p'.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

}  // namespace

bool DecodeImage(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
  // The PNG signature is tested first; anything else starting with "BM" goes to the BMP reader.
  if (IsPngSignature(bytes)) return DecodePng(bytes, out, error);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, out, error);
  if (error) *error = "neither a BMP nor a PNG picture";
  return false;
}

bool LoadImageFile(const std::string& path, Bitmap& out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, kMaxImageFileSize, bytes, error)) return false;
  if (!DecodeImage(bytes, out, error)) {
    // Read failures already name the path, so only a decoder's reason gets it prepended here.
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool SaveImageFile(const std::string& path, const Bitmap& bitmap, std::string* error, SaveOptions options) {
  if (bitmap.empty()) {
    if (error) *error = "no picture to save to " + path;
    return false;
  }
  ImageFileType type = options.type;
  if (type == ImageFileType::kFromExtension) {
    if (EndsWithNoCase(path, ".bmp")) {
      type = ImageFileType::kBmp;
    } else if (EndsWithNoCase(path, ".png")) {
      type = ImageFileType::kPng;
    } else {
      if (error) *error = "cannot tell the picture format from the name " + path + " (.bmp or .png)";
      return false;
    }
  }
  std::vector<std::uint8_t> bytes;
  // EncodeBmp has no failure path, while the PNG encoder can refuse.
  if (type == ImageFileType::kBmp) {
    bytes = EncodeBmp(bitmap);
  } else if (!EncodePng(bitmap, bytes, error)) {
    return false;
  }
  return WriteFileAtomically(path, bytes, options.mode, error);
}

}  // namespace platform::gdi
