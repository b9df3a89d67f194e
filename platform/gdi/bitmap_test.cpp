/*
 * Checks Bitmap's size limits and pitch rounding, that pixel access outside the picture changes
 * nothing, and that converting away from alpha composites over white.
 */
#include "platform/gdi/bitmap.h"

#include <gtest/gtest.h>

namespace platform::gdi {
namespace {

TEST(Bitmap, CreateChecksSizesAndRoundsThePitch) {
  struct Case {
    const char* name;
    int width, height;
    PixelFormat format;
    bool ok;
    std::size_t pitch;
  };
  // A failed Create leaves the pitch at 0; 10000 x 10000 is 100,000,000 pixels, above the
  // 67,108,864 allowed although each side fits, and the largest side at 3 bytes is 90000 bytes,
  // already a multiple of four.
  const Case cases[] = {
      {"1 pixel 24-bit", 1, 1, PixelFormat::kRgb24, true, 4},
      {"5 pixels 24-bit", 5, 1, PixelFormat::kRgb24, true, 16},
      {"5 pixels 32-bit", 5, 1, PixelFormat::kArgb32, true, 20},
      {"largest side", kMaxImageSide, 1, PixelFormat::kRgb24, true, 90000},
      {"zero width", 0, 1, PixelFormat::kRgb24, false, 0},
      {"negative height", 1, -1, PixelFormat::kRgb24, false, 0},
      {"side too long", kMaxImageSide + 1, 1, PixelFormat::kRgb24, false, 0},
      {"too many pixels", 10000, 10000, PixelFormat::kRgb24, false, 0},
  };
  for (const Case& c : cases) {
    Bitmap b;
    EXPECT_EQ(b.Create(c.width, c.height, c.format), c.ok) << c.name;
    EXPECT_EQ(b.pitch(), c.pitch) << c.name;
  }
}

TEST(Bitmap, PixelsOutsideThePictureAreNeverTouched) {
  Bitmap b;
  ASSERT_TRUE(b.Create(2, 2, PixelFormat::kRgb24));
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
    EXPECT_FALSE(b.SetPixel(x, y, Color{1, 2, 3})) << x << "," << y;
    // Color{} is opaque black, the value GetPixel gives outside the picture.
    EXPECT_EQ(b.GetPixel(x, y), Color{}) << x << "," << y;
  }
}

TEST(Bitmap, DroppingAlphaCompositesOverWhite) {
  Bitmap b;
  ASSERT_TRUE(b.Create(3, 1, PixelFormat::kArgb32));
  b.SetPixel(0, 0, Color{0, 0, 0, 0});      // transparent black
  b.SetPixel(1, 0, Color{255, 0, 0, 255});  // opaque red
  b.SetPixel(2, 0, Color{0, 0, 0, 128});    // half black
  const Bitmap flat = b.ConvertedTo(PixelFormat::kRgb24);
  EXPECT_EQ(flat.GetPixel(0, 0), (Color{255, 255, 255, 255}));
  EXPECT_EQ(flat.GetPixel(1, 0), (Color{255, 0, 0, 255}));
  // Half black over white: (0 * 128 + 255 * 127 + 127) / 255 = 32512 / 255, which integer division
  // makes 127.
  EXPECT_EQ(flat.GetPixel(2, 0), (Color{127, 127, 127, 255}));
}

}  // namespace
}  // namespace platform::gdi
