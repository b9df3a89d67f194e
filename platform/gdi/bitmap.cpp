/*
 * Implements the Bitmap pixel store: Create validates the size and lays out rows padded to four
 * bytes, GetPixel and SetPixel give bounds-checked access in blue, green, red byte order, and
 * ConvertedTo copies pixel by pixel through them, compositing over white when alpha is dropped.
 */
#include "platform/gdi/bitmap.h"

namespace platform::gdi {

bool IsAcceptableSize(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels;
}

bool Bitmap::Create(int width, int height, PixelFormat format) {
  if (!IsAcceptableSize(width, height)) return false;
  const std::size_t bpp = format == PixelFormat::kRgb24 ? 3 : 4;
  width_ = width;
  height_ = height;
  format_ = format;
  // Rounds the row up to a multiple of four: 5 pixels at 3 bytes are 15 bytes, so the pitch is 16.
  pitch_ = (static_cast<std::size_t>(width) * bpp + 3) & ~static_cast<std::size_t>(3);
  bits_.assign(pitch_ * static_cast<std::size_t>(height), 0);
  // Zero fill leaves the unused fourth byte at 0, so kRgb32 sets it to 255 as its format requires.
  if (format == PixelFormat::kRgb32) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) row(y)[x * 4 + 3] = 255;
  }
  return true;
}

void Bitmap::Clear() { *this = Bitmap(); }

Color Bitmap::GetPixel(int x, int y) const {
  if (!contains(x, y)) return Color{};
  const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesPerPixel();
  return Color{p[2], p[1], p[0], hasAlpha() ? p[3] : static_cast<std::uint8_t>(255)};
}

bool Bitmap::SetPixel(int x, int y, Color color) {
  if (!contains(x, y)) return false;
  std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytesPerPixel();
  p[0] = color.blue;
  p[1] = color.green;
  p[2] = color.red;
  // kRgb32 always stores 255 in the fourth byte; kArgb32 stores the given alpha.
  if (format_ != PixelFormat::kRgb24) p[3] = hasAlpha() ? color.alpha : 255;
  return true;
}

void Bitmap::Fill(Color color) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) SetPixel(x, y, color);
}

Bitmap Bitmap::ConvertedTo(PixelFormat format) const {
  Bitmap out;
  if (empty()) return out;
  out.Create(width_, height_, format);
  out.SetDpi(dpiX_, dpiY_);
  const bool flatten = hasAlpha() && format != PixelFormat::kArgb32;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      Color c = GetPixel(x, y);
      if (flatten) {
        // Over white: c * a + 255 * (1 - a), rounded.
        auto over = [a = c.alpha](std::uint8_t v) {
          // For a = 128 and v = 0: (0 + 255 * 127 + 127) / 255 = 127; a = 0 gives 255, pure white.
          return static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
        };
        c = Color{over(c.red), over(c.green), over(c.blue), 255};
      }
      out.SetPixel(x, y, c);
    }
  }
  return out;
}

}  // namespace platform::gdi
