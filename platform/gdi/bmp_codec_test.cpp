/*
 * Drives the BMP decoders with files built by BuildBmp from a BmpLayout and checks each decoded
 * pixel against PatternColor, then feeds damaged or unsupported files and expects failure with a
 * reason and an empty output, and finally round-trips bitmaps of every format and several widths
 * through both encoders.
 */
#include "platform/gdi/bmp_codec.h"

#include <gtest/gtest.h>

#include "platform/gdi/testing/bmp_builder.h"

namespace platform::gdi {
namespace {

using testing::BmpLayout;
using testing::BuildBmp;
using testing::PatternColor;

// Every pixel of `bitmap` must be PatternColor; alpha only where the format keeps it.
void ExpectPattern(const Bitmap& bitmap, const std::string& name) {
  // Formats without alpha read back alpha 255, so the expected alpha is set to match; ASSERT_EQ
  // stops at the first bad pixel and returns from this helper only.
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      Color want = PatternColor(x, y);
      if (!bitmap.hasAlpha()) want.alpha = 255;
      ASSERT_EQ(bitmap.GetPixel(x, y), want) << name << " at (" << x << ", " << y << ")";
    }
  }
}

TEST(BmpDecode, ReadsEveryLayoutVariant) {
  // Masks in header order: red, green, blue, then alpha.
  const std::vector<std::uint32_t> kStandard = {0x00FF0000, 0x0000FF00, 0x000000FF};
  const std::vector<std::uint32_t> kWithAlpha = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  struct Case {
    const char* name;
    BmpLayout layout;
    PixelFormat format;
  };
  // Widths 1 to 4 cover every padding count of a 24-bit row, as 3, 6, 9 and 12 bytes pad to 4, 8,
  // 12 and 12; a negative height means top-down, and the 124-byte header and the rows at offset
  // 200 check that extra header bytes and the stored pixel offset are honoured.
  const Case cases[] = {
      {"24-bit width 1 (3 padding bytes)", {.width = 1, .height = 3}, PixelFormat::kRgb24},
      {"24-bit width 2 (2 padding bytes)", {.width = 2, .height = 3}, PixelFormat::kRgb24},
      {"24-bit width 3 (1 padding byte)", {.width = 3, .height = 2}, PixelFormat::kRgb24},
      {"24-bit width 4 (no padding)", {.width = 4, .height = 2}, PixelFormat::kRgb24},
      {"24-bit width 5", {.width = 5, .height = 4}, PixelFormat::kRgb24},
      {"24-bit top-down", {.width = 5, .height = -4}, PixelFormat::kRgb24},
      {"32-bit bottom-up", {.width = 3, .height = 3, .bitCount = 32}, PixelFormat::kRgb32},
      {"32-bit top-down", {.width = 3, .height = -3, .bitCount = 32}, PixelFormat::kRgb32},
      {"32-bit masks after 40-byte header",
       {.width = 2, .height = 2, .bitCount = 32, .compression = 3, .masks = kStandard},
       PixelFormat::kRgb32},
      {"32-bit 108-byte header with alpha mask",
       {.width = 3, .height = 2, .bitCount = 32, .headerSize = 108, .compression = 3, .masks = kWithAlpha},
       PixelFormat::kArgb32},
      {"24-bit 124-byte header", {.width = 3, .height = 2, .headerSize = 124}, PixelFormat::kRgb24},
      {"pixels after a gap", {.width = 3, .height = 2, .pixelOffset = 200}, PixelFormat::kRgb24},
  };
  for (const Case& c : cases) {
    Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(DecodeBmp(BuildBmp(c.layout), bitmap, &error)) << c.name << ": " << error;
    EXPECT_EQ(bitmap.width(), c.layout.width) << c.name;
    // Compared by absolute value, since a negative layout height means top-down rows.
    EXPECT_EQ(bitmap.height(), std::abs(c.layout.height)) << c.name;
    EXPECT_EQ(bitmap.format(), c.format) << c.name;
    ExpectPattern(bitmap, c.name);
  }
}

TEST(BmpDecode, PackedBitmapWithColourTable) {
  // Without a file header, DecodePackedDib must skip colorsUsed * 4 bytes of colour table after
  // the header to find the rows.
  BmpLayout layout{.width = 3, .height = 2, .colorsUsed = 2, .fileHeader = false};
  Bitmap bitmap;
  std::string error;
  ASSERT_TRUE(DecodePackedDib(BuildBmp(layout), bitmap, &error)) << error;
  ExpectPattern(bitmap, "packed");
}

TEST(BmpDecode, RefusesDamagedOrUnsupportedFiles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // part of the error text
  };
  // Dropping one byte leaves the last row short, so CopyRows reports truncation.
  auto truncated = BuildBmp({.width = 5, .height = 4});
  truncated.resize(truncated.size() - 1);
  auto notBm = BuildBmp({});
  notBm[0] = 'X';
  auto offsetPastEnd = BuildBmp({.width = 3, .height = 2});
  // Bytes 10 to 13 are the pixel offset; 0x7FFFFFFF is far past the end, which CopyRows refuses
  // before any subtraction.
  offsetPastEnd[10] = 0xFF;
  offsetPastEnd[11] = 0xFF;
  offsetPastEnd[12] = 0xFF;
  offsetPastEnd[13] = 0x7F;
  auto headerPastEnd = BuildBmp({});
  // Byte 14 is the low byte of the information header size; with 240 claimed and only 100 bytes
  // kept, ParseHeader fails before reading other fields.
  headerPastEnd[14] = 0xF0;  // information header claims 240 bytes
  headerPastEnd.resize(100);
  // Each reason names the check expected to fire: 4000 x 4000 passes the size limits and fails on
  // missing rows, while 30000 x 30000 and a height of INT32_MIN fail the size check first; masks
  // on a 24-bit picture fail as compression because masks are read only at 32 bits.
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"not BM", notBm, "BM"},
      {"truncated last row", truncated, "truncated"},
      {"pixel offset past the end", offsetPastEnd, "truncated"},
      {"pixel offset inside headers", BuildBmp({.pixelOffset = 20}), "inside the headers"},
      {"information header past the end", headerPastEnd, "past the end"},
      {"16-bit", BuildBmp({.bitCount = 16}), "bit depth 16"},
      {"8-bit", BuildBmp({.bitCount = 8}), "bit depth 8"},
      {"two planes", BuildBmp({.planes = 2}), "plane"},
      {"run-length compressed", BuildBmp({.compression = 1}), "compression"},
      {"24-bit with bit masks", BuildBmp({.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}}), "compression"},
      {"odd channel masks",
       BuildBmp({.bitCount = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000}}), "masks"},
      {"12-byte core header", BuildBmp({.headerSize = 12}), "information header"},
      {"zero width", BuildBmp({.width = 0}), "size"},
      {"negative width", BuildBmp({.width = -3}), "size"},
      {"zero height", BuildBmp({.height = 0}), "size"},
      {"size within limits, rows missing", BuildBmp({.width = 4000, .height = 4000, .rowsWritten = 2}),
       "truncated"},
      {"huge size, few bytes", BuildBmp({.width = 30000, .height = 30000, .rowsWritten = 1}),
       "size"},
      {"most negative height", BuildBmp({.width = 1, .height = INT32_MIN, .rowsWritten = 1}),
       "size"},
  };
  for (const Case& c : cases) {
    Bitmap bitmap;
    std::string error;
    EXPECT_FALSE(DecodeBmp(c.bytes, bitmap, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(bitmap.empty()) << c.name;
  }
}

TEST(BmpEncode, RoundTripsEveryFormat) {
  for (PixelFormat format : {PixelFormat::kRgb24, PixelFormat::kRgb32, PixelFormat::kArgb32}) {
    for (int width : {1, 2, 3, 4, 7}) {
      Bitmap source;
      ASSERT_TRUE(source.Create(width, 3, format));
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) source.SetPixel(x, y, PatternColor(x, y));
      // 400 and 300 dpi check that resolution survives conversion to pixels per metre and back.
      source.SetDpi(400, 300);
      const std::string name = "format " + std::to_string(static_cast<int>(format)) + " width " +
                               std::to_string(width);
      Bitmap back;
      std::string error;
      ASSERT_TRUE(DecodeBmp(EncodeBmp(source), back, &error)) << name << ": " << error;
      EXPECT_EQ(back.format(), format) << name;
      EXPECT_EQ(back.dpiX(), 400) << name;
      EXPECT_EQ(back.dpiY(), 300) << name;
      ExpectPattern(back, name);

      Bitmap packed;
      // The packed form always uses the 40-byte header, so alpha does not come back; only ref(),
      // which leaves out alpha, is compared.
      ASSERT_TRUE(DecodePackedDib(EncodePackedDib(source), packed, &error)) << name << ": " << error;
      ASSERT_EQ(packed.width(), width) << name;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          EXPECT_EQ(packed.GetPixel(x, y).ref(), PatternColor(x, y).ref()) << name << " packed";
    }
  }
}

TEST(BmpEncode, WritesTheUsualHeaderForOtherReaders) {
  Bitmap b;
  ASSERT_TRUE(b.Create(5, 2, PixelFormat::kRgb24));
  const auto bytes = EncodeBmp(b);
  // 14 + 40 header bytes, two rows of 15 bytes padded to 16.
  ASSERT_EQ(bytes.size(), 14u + 40u + 32u);
  EXPECT_EQ(bytes[10], 54);  // pixel offset
  EXPECT_EQ(bytes[14], 40);  // header size
  EXPECT_EQ(bytes[28], 24);  // bit count
  EXPECT_EQ(bytes[22], 2);   // positive height: bottom-up rows
}

}  // namespace
}  // namespace platform::gdi
