#include <cstring>

#include "platform/picture/seal_picture.h"

namespace picture {
namespace {

int Fail(std::string* error, const std::string& why) {
  if (error) *error = "seal picture: " + why;
  return kPictureError;
}

bool SizeFits(int width, int height) {
  return width >= kMinSealPictureSide && width <= kMaxSealPictureSide && height >= kMinSealPictureSide &&
         height <= kMaxSealPictureSide;
}

// Bytes 13..16 or 17..20: the first four characters of the decimal number, a zero byte in the
// fourth place when it has three digits.
void PutSize(std::uint8_t* field, int value) {
  const std::string digits = std::to_string(value);
  std::memset(field, 0, 4);
  std::memcpy(field, digits.data(), std::min<std::size_t>(digits.size(), 4));
}

// Runs of values 0 and 1 carry n / 256 in five bits, so one code holds at most 8191 cells;
// longer runs (only possible in pictures wider than 8191 pixels) continue in a second code.
constexpr std::size_t kLongRunLimit = 32 * 256 - 1;
constexpr std::size_t kShortRunLimit = 31;

// Appends the code of one run; the caller keeps n within the limits above.
void PutRun(std::vector<std::uint8_t>& out, std::uint8_t value, std::size_t n) {
  if (value <= kCellBackground && n >= 32) {
    out.push_back(static_cast<std::uint8_t>((value == kCellInk ? 0xC0 : 0xA0) + n / 256));
    out.push_back(static_cast<std::uint8_t>(n % 256));
    return;
  }
  out.push_back(static_cast<std::uint8_t>(value * 0x20 + n));
}

}  // namespace

SealCell ClassifySealPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (red == 255 && green == 255 && blue == 255) return kCellBackground;
  if (red == 255 && green == 0 && blue == 255) return kCellMagenta;
  if (red == 0 && green == 0 && blue == 255) return kCellBlue;
  if (red > 189 && green < 189 && blue < 189) return kCellInk;
  if (red == 0 && green == 255 && blue == 0) return kCellDark;
  return red < 255 && blue < 255 ? kCellDark : kCellBackground;
}

int MakeCellMap(const std::string& tag, const platform::gdi::Bitmap& picture, std::vector<std::uint8_t>& map,
                std::string* error) {
  const int w = picture.width();
  const int h = picture.height();
  if (!SizeFits(w, h)) {
    return Fail(error, "a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels is refused (each side must be 100 to 9999 pixels)");
  }
  // Pictures with alpha are judged as they look on white paper.
  const platform::gdi::Bitmap flattened =
      picture.hasAlpha() ? picture.ConvertedTo(platform::gdi::PixelFormat::kRgb24) : platform::gdi::Bitmap();
  const platform::gdi::Bitmap& source = picture.hasAlpha() ? flattened : picture;
  const int bpp = source.bytesPerPixel();
  std::vector<std::uint8_t> m(kSealPictureHeaderSize + static_cast<std::size_t>(w) * h, 0);
  std::memcpy(m.data(), tag.data(), std::min<std::size_t>(tag.size(), 13));
  PutSize(m.data() + 13, w);
  PutSize(m.data() + 17, h);
  m[21] = '2';
  std::uint8_t* cell = m.data() + kSealPictureHeaderSize;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = source.row(y);
    for (int x = 0; x < w; ++x, p += bpp) *cell++ = ClassifySealPixel(p[2], p[1], p[0]);
  }
  map = std::move(m);
  return kPictureOk;
}

int CompressCells(int width, int height, std::span<const std::uint8_t> map, std::vector<std::uint8_t>& out,
                  std::size_t limit, std::string* error) {
  if (width < 1 || height < 1) return Fail(error, "no cells to code");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t cells = w * static_cast<std::size_t>(height);
  if (map.size() < kSealPictureHeaderSize || map.size() - kSealPictureHeaderSize < cells) {
    return Fail(error, "the cell map is shorter than " + std::to_string(width) + " x " + std::to_string(height));
  }
  std::vector<std::uint8_t> codes(map.begin(), map.begin() + kSealPictureHeaderSize);
  codes[21] = '3';
  // Every row costs at least its end code, a quick bound before the real work.
  if (kSealPictureHeaderSize + static_cast<std::size_t>(height) > limit) {
    return Fail(error, "the coded picture would exceed " + std::to_string(limit) + " bytes");
  }
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* row = map.data() + kSealPictureHeaderSize + y * w;
    std::size_t x = 0;
    while (x < w) {
      const std::uint8_t value = row[x];
      if (value > kCellMagenta) {
        return Fail(error, "cell value " + std::to_string(value) + " at row " + std::to_string(y) + ", column " +
                               std::to_string(x) + " is not 0 to 4");
      }
      const std::size_t maxRun = value <= kCellBackground ? kLongRunLimit : kShortRunLimit;
      std::size_t n = 1;
      while (x + n < w && n < maxRun && row[x + n] == value) ++n;
      // Background that reaches the end of the row needs no code: the end code says it.
      if (!(value == kCellBackground && x + n == w)) PutRun(codes, value, n);
      x += n;
    }
    codes.push_back(0x00);
    if (codes.size() > limit) {
      return Fail(error, "the coded picture exceeds " + std::to_string(limit) + " bytes");
    }
  }
  out = std::move(codes);
  return kPictureOk;
}

int EncodeSealBitmap(const std::string& tag, const platform::gdi::Bitmap& picture, std::vector<std::uint8_t>& out,
                     std::string* error) {
  std::vector<std::uint8_t> map;
  if (const int status = MakeCellMap(tag, picture, map, error); status != kPictureOk) return status;
  return CompressCells(picture.width(), picture.height(), map, out, kSealPictureFieldSize, error);
}

int EncodeSealPicture(const std::string& tag, const std::string& bmpPath, std::vector<std::uint8_t>& out,
                      std::string* error) {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0, bitCount = 0;
  if (!ReadSealBmp(bmpPath, pixels, width, height, bitCount, error)) return kPictureError;
  // Wrap the bottom-up seal BMP rows as a top-down bitmap for the cell map.
  platform::gdi::Bitmap picture;
  if (!picture.Create(width, height, platform::gdi::PixelFormat::kRgb24)) {
    return Fail(error, "picture too large");
  }
  const std::size_t stride = picture.pitch();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    std::memcpy(picture.row(y), src, stride);
  }
  return EncodeSealBitmap(tag, picture, out, error);
}

}  // namespace picture
