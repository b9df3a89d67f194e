/*
 * Implements CVEMO_Image as a hidden class over one platform Bitmap. Decoders write into scratch_,
 * and Take moves the result into picture_ only when decoding succeeded, so a refused load leaves
 * the held picture alone. Failures reach error_ in two ways: Fail stores a message for checks made
 * here, while the decoders and SaveImageFile are handed &error_ and fill it themselves. Pixel,
 * size and resolution calls go straight to picture_, with colours turned to and from 0x00BBGGRR
 * values by ref and FromRef.
 */
#include "platform/image/vemo_image.h"

#include <span>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"
#include "platform/os/codepage.h"

namespace {

using platform::gdi::Bitmap;
using platform::gdi::PixelFormat;

class VemoImage final : public CVEMO_Image {
 public:
  int LoadBitmap(const std::uint8_t* dib, std::size_t length) override {
    // A null pointer is refused only with a nonzero length. Null with length 0 goes on to the
    // decoder, which rejects the empty span as bad data.
    if (dib == nullptr && length != 0) return Fail(kVemoImageBadArgument, "no bitmap given");
    return Take(platform::gdi::DecodePackedDib(std::span(dib, length), scratch_, &error_));
  }

  int Load(const std::uint8_t* data, std::size_t length, int format) override {
    if (format != kFormatBmpPng) return Fail(kVemoImageBadArgument, "format " + std::to_string(format) + " is not known");
    if (data == nullptr && length != 0) return Fail(kVemoImageBadArgument, "no bytes given");
    return Take(platform::gdi::DecodeImage(std::span(data, length), scratch_, &error_));
  }

  int Create(int width, int height, int bitDepth) override {
    // Only the depth is checked here; size limits are left to Bitmap::Create, whose refusal is
    // reported as a bad argument.
    if (bitDepth != 24 && bitDepth != 32) {
      return Fail(kVemoImageBadArgument, "bit depth " + std::to_string(bitDepth) + " is not 24 or 32");
    }
    // Built in a local first, so a refused size leaves picture_ untouched.
    Bitmap created;
    if (!created.Create(width, height, bitDepth == 24 ? PixelFormat::kRgb24 : PixelFormat::kRgb32)) {
      return Fail(kVemoImageBadArgument, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                             " pixels cannot be made");
    }
    picture_ = std::move(created);
    return kVemoImageOk;
  }

  bool IsLoaded() const override { return !picture_.empty(); }
  int Height() const override { return picture_.height(); }
  int Width() const override { return picture_.width(); }
  // Checked explicitly, so an object with no picture reports depth 0.
  int BitDepth() const override { return picture_.empty() ? 0 : picture_.bitsPerPixel(); }

  int ResolutionX() const override { return picture_.dpiX(); }
  int ResolutionY() const override { return picture_.dpiY(); }
  void SetResolutionX(int dpi) override { picture_.SetDpi(dpi, picture_.dpiY()); }
  void SetResolutionY(int dpi) override { picture_.SetDpi(picture_.dpiX(), dpi); }

  int Refresh() override { return IsLoaded() ? kVemoImageOk : Fail(kVemoImageEmpty, "no picture"); }

  int ConvertTo24Bits() override {
    if (!IsLoaded()) return Fail(kVemoImageEmpty, "no picture");
    // Conversion runs only for pictures not already in kRgb24.
    if (picture_.format() != PixelFormat::kRgb24) picture_ = picture_.ConvertedTo(PixelFormat::kRgb24);
    return kVemoImageOk;
  }

  std::uint32_t GetPixel(int x, int y) const override {
    return picture_.contains(x, y) ? picture_.GetPixel(x, y).ref() : kInvalidColor;
  }

  bool SetPixel(int x, int y, std::uint32_t color) override {
    // Out-of-range positions are left to Bitmap::SetPixel, and its false result is passed on.
    return picture_.SetPixel(x, y, platform::gdi::Color::FromRef(color));
  }

  int Save(const char* ansiPath, int format) override {
    if (format != kFormatBmpPng) return Fail(kVemoImageBadArgument, "format " + std::to_string(format) + " is not known");
    if (ansiPath == nullptr || *ansiPath == '\0') return Fail(kVemoImageBadArgument, "no file name given");
    if (!IsLoaded()) return Fail(kVemoImageEmpty, "no picture to save");
    // Converted through UTF-16 to the UTF-8 path that SaveImageFile takes; a failed conversion
    // counts as a bad argument.
    const std::optional<std::string> path = platform::Utf16ToUtf8(platform::AnsiToWide(ansiPath));
    if (!path) return Fail(kVemoImageBadArgument, "the file name cannot be converted");
    if (!platform::gdi::SaveImageFile(*path, picture_, &error_, {.type = platform::gdi::ImageFileType::kBmp})) {
      // SaveImageFile has already filled error_.
      return kVemoImageFileError;
    }
    return kVemoImageOk;
  }

  const Bitmap& bitmap() const override { return picture_; }
  std::string LastError() const override { return error_; }

 private:
  int Fail(int status, const std::string& why) {
    error_ = why;
    return status;
  }
  // Makes a freshly decoded picture the held one; a failed decode keeps the old picture.
  int Take(bool decoded) {
    if (!decoded) return kVemoImageBadData;
    // scratch_ is cleared after the move, so it holds nothing until the next decode.
    picture_ = std::move(scratch_);
    scratch_.Clear();
    return kVemoImageOk;
  }

  Bitmap picture_;
  Bitmap scratch_;
  std::string error_;
};

}  // namespace

std::unique_ptr<CVEMO_Image> CVEMO_Image::CreateInstance() { return std::make_unique<VemoImage>(); }
