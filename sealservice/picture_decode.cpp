/*
 * Turns seal picture bytes into a 24-bit CVEMO_Image and prepares cloud picture bytes for that
 * step. DecryptCloudPicture checks the key with IsUsablePictureKey, Base64-decodes the text and
 * AES-decrypts it in place. DecodeRunLengthInto then paints each decoded cell in the seal colour
 * or white and sets the resolution. Recolour serves pictures that arrive already drawn, turning
 * pure red into the seal colour.
 */
#include "sealservice/picture_decode.h"

#include <cstring>
#include <vector>

#include "platform/picture/seal_picture.h"
#include "support/aes.h"
#include "support/helpers.h"

namespace sealservice {
namespace {

constexpr int kDefaultDpi = 400;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kPureRed = 0x000000FF;

int DotsPerInch(int pixels, uint32_t millimetres) {
  // Truncates toward zero: 800 pixels over 40 mm give 800 * 25.4 / 40 = 508, and 945 pixels over
  // 60 mm give 400.05, hence 400. The caller only passes a non-zero millimetres value.
  return static_cast<int>(static_cast<double>(pixels) * 25.4 / static_cast<double>(millimetres));
}

}  // namespace

bool DecodeRunLengthInto(std::span<const uint8_t> picture, uint32_t widthMm, uint32_t heightMm, uint32_t sealColor,
                         CVEMO_Image& image, std::string* error) {
  picture::SealPictureCells cells;
  if (picture::DecodeSealPicture(picture, cells, error) != picture::kPictureOk) return false;
  // The image takes its size from the decoded cells, not from the millimetre arguments, and is
  // created before any pixel is set.
  if (image.Create(cells.width, cells.height, 24) != kVemoImageOk) {
    if (error) *error = "the image of " + std::to_string(cells.width) + " x " + std::to_string(cells.height) +
                        " pixels cannot be made: " + image.LastError();
    return false;
  }
  for (int y = 0; y < cells.height; ++y) {
    for (int x = 0; x < cells.width; ++x) image.SetPixel(x, y, cells.ink(x, y) ? sealColor : kWhite);
  }
  image.Refresh();
  // Both sizes must be non-zero; one known size alone still gives 400 dpi on both axes.
  if (widthMm != 0 && heightMm != 0) {
    image.SetResolutionX(DotsPerInch(cells.width, widthMm));
    image.SetResolutionY(DotsPerInch(cells.height, heightMm));
  } else {
    image.SetResolutionX(kDefaultDpi);
    image.SetResolutionY(kDefaultDpi);
  }
  return true;
}

void Recolour(CVEMO_Image& image, uint32_t sealColor) {
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.GetPixel(x, y) == kPureRed) image.SetPixel(x, y, sealColor);
    }
  }
  image.Refresh();
}

bool IsUsablePictureKey(const std::string& key) {
  if (key.size() != 16) return false;
  for (const char c : key) {
    // Space (0x20), control characters and any byte outside 0x21–0x7E fail, including bytes of
    // non-ASCII text, since char may be signed.
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

bool DecryptCloudPicture(const char* base64Text, const std::string& key, std::string& plain) {
  // A null text or an unusable key is refused before any decoding, so plain stays untouched.
  if (base64Text == nullptr || !IsUsablePictureKey(key)) return false;
  std::vector<uint8_t> bytes;
  if (base64Decode(base64Text, bytes) < 0) return false;
  AES aes(reinterpret_cast<const uint8_t*>(key.data()));
  aes.decrypt(bytes.data(), bytes.size());
  plain.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace sealservice
