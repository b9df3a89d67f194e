/*
 * Checks that EncodePng and DecodePng round-trip each pixel format pixel for pixel. It also checks
 * that DecodePng refuses empty, cut, corrupted and size-lying files with a reason, leaving the
 * output bitmap empty.
 */
#include "platform/gdi/png_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/gdi/testing/bmp_builder.h"

namespace platform::gdi {
namespace {

Bitmap Pattern(int width, int height, PixelFormat format) {
  Bitmap b;
  b.Create(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.SetPixel(x, y, testing::PatternColor(x, y));
  return b;
}

TEST(Png, RoundTripsEveryFormat) {
  struct Case {
    const char* name;
    PixelFormat format;
    PixelFormat readBack;
  };
  const Case cases[] = {
      {"24-bit", PixelFormat::kRgb24, PixelFormat::kRgb24},
      {"32-bit without alpha", PixelFormat::kRgb32, PixelFormat::kRgb24},
      {"32-bit with alpha", PixelFormat::kArgb32, PixelFormat::kArgb32},
  };
  for (const Case& c : cases) {
    const Bitmap source = Pattern(7, 5, c.format);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePng(source, bytes, &error)) << c.name << ": " << error;
    Bitmap back;
    ASSERT_TRUE(DecodePng(bytes, back, &error)) << c.name << ": " << error;
    EXPECT_EQ(back.format(), c.readBack) << c.name;
    ASSERT_EQ(back.width(), 7) << c.name;
    ASSERT_EQ(back.height(), 5) << c.name;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(back.GetPixel(x, y), source.GetPixel(x, y)) << c.name << " " << x << "," << y;
  }
}

// Rewrites the size in the IHDR chunk of a PNG made by EncodePng and fixes the chunk's CRC, so
// only the claimed size lies.
std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
  // PNG numbers are big-endian, so the first byte stored is bits 24 to 31.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // After the 8-byte signature, IHDR's length is at 8, its type at 12 and its data at 16, so the
  // width is bytes 16 to 19 and the height 20 to 23.
  put(16, w);
  put(20, h);
  // The CRC covers the 4 type bytes and the 13 data bytes, 17 bytes from offset 12, and sits right
  // after them at 29.
  put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

TEST(Png, RefusesDamagedOrOversizedFiles) {
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(EncodePng(Pattern(4, 4, PixelFormat::kRgb24), good, nullptr));
  auto truncated = good;
  truncated.resize(good.size() / 2);
  auto badCrc = good;
  // Flips a bit of the height without fixing the CRC, so only the checksum check can catch it.
  badCrc[20] ^= 1;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"truncated", truncated},
      {"header checksum wrong", badCrc},
      {"claims 30001 pixels wide", WithClaimedSize(good, 30001, 4)},
      {"claims 20000 x 20000 pixels", WithClaimedSize(good, 20000, 20000)},
      {"claims more rows than it holds", WithClaimedSize(good, 4, 4000)},
  };
  for (const Case& c : cases) {
    Bitmap out;
    std::string error;
    EXPECT_FALSE(DecodePng(c.bytes, out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    // DecodePng moves into out only on success, so out must still be empty.
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

}  // namespace
}  // namespace platform::gdi
