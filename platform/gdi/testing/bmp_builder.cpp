/*
 * Builds BMP bytes for tests from a BmpLayout, writing each header field as given so that both
 * valid and deliberately odd files can be made. Pixels come from a callback.
 */
#include "platform/gdi/testing/bmp_builder.h"

#include <cstdlib>

namespace platform::gdi::testing {
namespace {

void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(x & 0xFF);
  v.push_back(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back((x >> (8 * i)) & 0xFF);
}

}  // namespace

Color PatternColor(int x, int y) {
  // Channels wrap modulo 256 through the casts; e.g. (5, 3) gives 36, 41, 33 and 15 in argument
  // order.
  return Color{static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 13 + 2),
               static_cast<std::uint8_t>(x * 3 + y * 5 + 3), static_cast<std::uint8_t>(x + y * 2 + 4)};
}

std::vector<std::uint8_t> BuildBmp(const BmpLayout& s, const PixelSource& pixel) {
  // A negative width yields no pixels; a negative height only marks top-down rows, so its size is
  // what counts here.
  const std::int64_t w = s.width > 0 ? s.width : 0;
  const std::int64_t h = std::llabs(static_cast<std::int64_t>(s.height));
  const std::size_t bpp = s.bitCount / 8;
  // Rows are padded to 4 bytes: 7 pixels at 24 bits are 21 bytes, stored as 24.
  const std::size_t stride = (static_cast<std::size_t>(w) * bpp + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> info;
  Put32(info, s.headerSize);
  Put32(info, static_cast<std::uint32_t>(s.width));
  Put32(info, static_cast<std::uint32_t>(s.height));
  Put16(info, s.planes);
  Put16(info, s.bitCount);
  Put32(info, s.compression);
  Put32(info, static_cast<std::uint32_t>(stride * h));
  Put32(info, static_cast<std::uint32_t>(s.pelsPerMeter));
  Put32(info, static_cast<std::uint32_t>(s.pelsPerMeter));
  Put32(info, s.colorsUsed);
  Put32(info, 0);
  if (s.headerSize > 40) {
    for (std::uint32_t m : s.masks) Put32(info, m);
    if (info.size() < s.headerSize) info.resize(s.headerSize, 0);
  } else {
    for (std::uint32_t m : s.masks) Put32(info, m);
  }
  info.resize(info.size() + s.colorsUsed * 4, 0x55);

  std::vector<std::uint8_t> out;
  const std::size_t headers = (s.fileHeader ? 14 : 0) + info.size();
  // A negative pixelOffset puts the pixels right after the headers; a larger offset leaves a gap
  // filled with 0xEE.
  const std::size_t offset = s.pixelOffset >= 0 ? static_cast<std::size_t>(s.pixelOffset) : headers;
  if (s.fileHeader) {
    out.push_back('B');
    out.push_back('M');
    // The size counts every row even when rowsWritten cuts rows off, so a header can claim more
    // than the file holds.
    Put32(out, static_cast<std::uint32_t>(offset + stride * static_cast<std::size_t>(h)));
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(offset));
  }
  out.insert(out.end(), info.begin(), info.end());
  if (out.size() < offset) out.resize(offset, 0xEE);
  const std::int64_t rows = s.rowsWritten >= 0 && s.rowsWritten < h ? s.rowsWritten : h;
  for (std::int64_t i = 0; i < rows; ++i) {
    // Bottom-up files store the last picture row first; e.g. with height 4 the first row written
    // is y 3.
    const int y = static_cast<int>(s.height < 0 ? i : h - 1 - i);
    const std::size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      const Color c = pixel(x, y);
      out.push_back(c.blue);
      out.push_back(c.green);
      out.push_back(c.red);
      if (bpp == 4) out.push_back(c.alpha);
    }
    out.resize(start + stride, 0xAB);  // padding bytes that must never show up as pixels
  }
  return out;
}

}  // namespace platform::gdi::testing
