// In-memory bitmaps: the pixel surface that the picture code, the image codec and the file
// readers share. A Bitmap owns its pixels; copies are deep. Not thread-safe; like everything in
// the host it is used from the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// Largest picture side and pixel count any reader or Create accepts. They keep a lying header
// from making us allocate gigabytes (64 Mi pixels are 256 MiB at 32 bits).
inline constexpr int kMaxImageSide = 30000;
inline constexpr std::uint64_t kMaxImagePixels = 64ull * 1024 * 1024;

// How pixels are stored. Every format keeps the bytes blue, green, red in that order, as
// device-independent bitmaps do; the 32-bit formats add a fourth byte, which is the alpha
// value in kArgb32 and unused (kept at 255) in kRgb32.
enum class PixelFormat { kRgb24, kRgb32, kArgb32 };

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  // The colour as a 0x00BBGGRR value (red in the lowest byte), the form the seal colour
  // setting and the image codec use.
  std::uint32_t ref() const { return red | (green << 8) | (blue << 16); }
  static Color FromRef(std::uint32_t ref) {
    return Color{static_cast<std::uint8_t>(ref & 0xFF), static_cast<std::uint8_t>((ref >> 8) & 0xFF),
                 static_cast<std::uint8_t>((ref >> 16) & 0xFF), 255};
  }
  bool operator==(const Color&) const = default;
};

class Bitmap {
 public:
  Bitmap() = default;

  // Makes a picture of the given size, every byte zero (black; transparent in kArgb32).
  // False, leaving the bitmap as it was, when a side is outside 1..kMaxImageSide or the
  // pixel count exceeds kMaxImagePixels.
  bool Create(int width, int height, PixelFormat format);
  void Clear();

  bool empty() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool hasAlpha() const { return format_ == PixelFormat::kArgb32; }
  int bitsPerPixel() const { return bytesPerPixel() * 8; }
  int bytesPerPixel() const { return format_ == PixelFormat::kRgb24 ? 3 : 4; }
  // Bytes from the start of one row to the next: the row rounded up to a multiple of four.
  std::size_t pitch() const { return pitch_; }

  // Rows run from the top of the picture down. y must be inside the picture.
  std::uint8_t* row(int y) { return bits_.data() + static_cast<std::size_t>(y) * pitch_; }
  const std::uint8_t* row(int y) const { return bits_.data() + static_cast<std::size_t>(y) * pitch_; }
  std::uint8_t* bits() { return bits_.data(); }
  const std::uint8_t* bits() const { return bits_.data(); }

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Outside the picture GetPixel gives opaque black and SetPixel does nothing and says false.
  // Formats without alpha report alpha 255 and ignore the alpha given.
  Color GetPixel(int x, int y) const;
  bool SetPixel(int x, int y, Color color);
  void Fill(Color color);

  // Resolution in dots per inch; 96 unless a file or a caller says otherwise.
  int dpiX() const { return dpiX_; }
  int dpiY() const { return dpiY_; }
  void SetDpi(int x, int y) { dpiX_ = x; dpiY_ = y; }

  // A copy in another format. Dropping alpha composites the picture over white, so that
  // transparent parts of a seal picture become the white background the seal code expects.
  Bitmap ConvertedTo(PixelFormat format) const;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::kRgb24;
  std::size_t pitch_ = 0;
  int dpiX_ = 96;
  int dpiY_ = 96;
  std::vector<std::uint8_t> bits_;
};

// True when the size is one Create accepts.
bool IsAcceptableSize(std::int64_t width, std::int64_t height);

}  // namespace platform::gdi
