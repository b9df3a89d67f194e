/*
 * Exercises CVEMO_Image only through its public interface. Inputs are made with the platform
 * encoders (EncodeBmp, EncodePng, EncodePackedDib), so they do not depend on the object under
 * test. Results are checked by reading pixels back or, for saves, by loading the written file with
 * LoadImageFile. Most tests are tables of named cases, and each name is printed with a failed
 * expectation.
 */
#include "platform/image/vemo_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"
#include "platform/gdi/png_codec.h"
#include "platform/os/codepage.h"

namespace {

using platform::gdi::Bitmap;
using platform::gdi::Color;
using platform::gdi::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// Each channel comes from x and y, so in the 5 x 4 pictures used here every pixel differs; at (2,
// 3) the colour is {18, 15, 5, 80}.
Bitmap Pattern(int width, int height, PixelFormat format) {
  Bitmap b;
  b.Create(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, Color{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 5),
                             static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(x * 40)});
  return b;
}

TEST(VemoImage, CreateSizesAndDepths) {
  struct Case {
    const char* name;
    int width, height, depth;
    int status;
  };
  // Refused cases must leave nothing held: width, height and depth read 0 and LastError is set.
  // The 20000 x 20000 case relies on Bitmap::Create refusing that size.
  const Case cases[] = {
      {"24 bits", 120, 80, 24, kVemoImageOk},
      {"32 bits", 3, 2, 32, kVemoImageOk},
      {"16 bits", 10, 10, 16, kVemoImageBadArgument},
      {"zero width", 0, 10, 24, kVemoImageBadArgument},
      {"negative height", 10, -1, 24, kVemoImageBadArgument},
      {"too large", 20000, 20000, 24, kVemoImageBadArgument},
  };
  for (const Case& c : cases) {
    auto image = CVEMO_Image::CreateInstance();
    EXPECT_EQ(image->Create(c.width, c.height, c.depth), c.status) << c.name;
    const bool ok = c.status == kVemoImageOk;
    EXPECT_EQ(image->IsLoaded(), ok) << c.name;
    EXPECT_EQ(image->Width(), ok ? c.width : 0) << c.name;
    EXPECT_EQ(image->Height(), ok ? c.height : 0) << c.name;
    EXPECT_EQ(image->BitDepth(), ok ? c.depth : 0) << c.name;
    if (ok) {
      // A GetPixel result of 0 means red, green and blue are all zero.
      EXPECT_EQ(image->GetPixel(0, 0), 0u) << c.name << ": new pictures are black";
    } else {
      EXPECT_FALSE(image->LastError().empty()) << c.name;
    }
  }
}

TEST(VemoImage, PixelsUseRedInTheLowestByte) {
  auto image = CVEMO_Image::CreateInstance();
  ASSERT_EQ(image->Create(4, 3, 24), kVemoImageOk);
  // In 0x00FF0000 the set byte is third from the bottom, which is blue in the 0x00BBGGRR layout.
  // The bitmap checks below confirm that it lands in the third Color component with alpha 255.
  EXPECT_TRUE(image->SetPixel(3, 2, 0x00FF0000));  // blue
  EXPECT_TRUE(image->SetPixel(0, 0, 0x000000FF));  // red
  EXPECT_EQ(image->GetPixel(3, 2), 0x00FF0000u);
  EXPECT_EQ(image->bitmap().GetPixel(3, 2), (Color{0, 0, 255, 255}));
  EXPECT_EQ(image->bitmap().GetPixel(0, 0), (Color{255, 0, 0, 255}));
  // These points are one step past the right and bottom edges and one before the left and top:
  // SetPixel refuses them and GetPixel gives kInvalidColor.
  for (auto [x, y] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}}) {
    EXPECT_FALSE(image->SetPixel(x, y, 0)) << x << "," << y;
    EXPECT_EQ(image->GetPixel(x, y), CVEMO_Image::kInvalidColor) << x << "," << y;
  }
  EXPECT_EQ(image->Refresh(), kVemoImageOk);
  // An object that never loaded answers kInvalidColor and kVemoImageEmpty.
  auto empty = CVEMO_Image::CreateInstance();
  EXPECT_EQ(empty->GetPixel(0, 0), CVEMO_Image::kInvalidColor);
  EXPECT_EQ(empty->Refresh(), kVemoImageEmpty);
  EXPECT_EQ(empty->ConvertTo24Bits(), kVemoImageEmpty);
}

TEST(VemoImage, LoadsBmpPngAndPackedBitmaps) {
  Bytes png, pngAlpha;
  ASSERT_TRUE(platform::gdi::EncodePng(Pattern(5, 4, PixelFormat::kRgb24), png, nullptr));
  ASSERT_TRUE(platform::gdi::EncodePng(Pattern(5, 4, PixelFormat::kArgb32), pngAlpha, nullptr));
  struct Case {
    const char* name;
    bool packed;
    Bytes bytes;
    int depth;
  };
  // Expected depths: PNG without alpha loads as 24 bits, while PNG with alpha and a 32-bit BMP
  // load as 32.
  const Case cases[] = {
      {"BMP 24", false, platform::gdi::EncodeBmp(Pattern(5, 4, PixelFormat::kRgb24)), 24},
      {"BMP 32", false, platform::gdi::EncodeBmp(Pattern(5, 4, PixelFormat::kRgb32)), 32},
      {"PNG", false, png, 24},
      {"PNG with alpha", false, pngAlpha, 32},
      {"packed bitmap", true, platform::gdi::EncodePackedDib(Pattern(5, 4, PixelFormat::kRgb24)), 24},
  };
  const Bitmap want = Pattern(5, 4, PixelFormat::kRgb24);
  for (const Case& c : cases) {
    auto image = CVEMO_Image::CreateInstance();
    const int status = c.packed ? image->LoadBitmap(c.bytes.data(), c.bytes.size())
                                : image->Load(c.bytes.data(), c.bytes.size(), CVEMO_Image::kFormatBmpPng);
    ASSERT_EQ(status, kVemoImageOk) << c.name << ": " << image->LastError();
    EXPECT_EQ(image->Width(), 5) << c.name;
    EXPECT_EQ(image->Height(), 4) << c.name;
    EXPECT_EQ(image->BitDepth(), c.depth) << c.name;
    // Pixel values are compared only for 24-bit results, against a 24-bit pattern. The 32-bit
    // cases are checked for size and depth only.
    if (c.depth == 24) {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image->GetPixel(x, y), want.GetPixel(x, y).ref()) << c.name;
    }
  }
}

TEST(VemoImage, RefusedLoadsKeepThePictureHeld) {
  const Bytes bmp = platform::gdi::EncodeBmp(Pattern(5, 4, PixelFormat::kRgb24));
  // The full file cut short by 3 bytes, so the pixel rows end early.
  Bytes truncated(bmp.begin(), bmp.end() - 3);
  struct Case {
    const char* name;
    Bytes bytes;
    int format;
    int status;
  };
  const Case cases[] = {
      {"format 3", bmp, 3, kVemoImageBadArgument},
      {"truncated BMP", truncated, CVEMO_Image::kFormatBmpPng, kVemoImageBadData},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, CVEMO_Image::kFormatBmpPng, kVemoImageBadData},
      {"nothing", Bytes{}, CVEMO_Image::kFormatBmpPng, kVemoImageBadData},
  };
  for (const Case& c : cases) {
    // Each case starts from a 7 x 7 picture, so the test can see that a refusal keeps it.
    auto image = CVEMO_Image::CreateInstance();
    ASSERT_EQ(image->Create(7, 7, 24), kVemoImageOk);
    EXPECT_EQ(image->Load(c.bytes.data(), c.bytes.size(), c.format), c.status) << c.name;
    EXPECT_EQ(image->Width(), 7) << c.name;
    EXPECT_FALSE(image->LastError().empty()) << c.name;
  }
  auto image = CVEMO_Image::CreateInstance();
  // A complete BMP file starts with its file header, which LoadBitmap does not accept in place of
  // the information header.
  EXPECT_EQ(image->LoadBitmap(bmp.data(), bmp.size()), kVemoImageBadData) << "a file header is not a packed bitmap";
  // Null with length 0 passes the argument check and then fails in the decoder. Null with a
  // nonzero length is refused as an argument.
  EXPECT_EQ(image->LoadBitmap(nullptr, 0), kVemoImageBadData);
  EXPECT_EQ(image->LoadBitmap(nullptr, 40), kVemoImageBadArgument);
  EXPECT_FALSE(image->IsLoaded());
}

TEST(VemoImage, ConvertTo24BitsLaysAlphaOverWhite) {
  Bitmap source;
  source.Create(2, 1, PixelFormat::kArgb32);
  // One fully transparent pixel and one opaque red pixel.
  source.SetPixel(0, 0, Color{0, 0, 0, 0});
  source.SetPixel(1, 0, Color{255, 0, 0, 255});
  Bytes png;
  ASSERT_TRUE(platform::gdi::EncodePng(source, png, nullptr));
  auto image = CVEMO_Image::CreateInstance();
  ASSERT_EQ(image->Load(png.data(), png.size(), CVEMO_Image::kFormatBmpPng), kVemoImageOk);
  ASSERT_EQ(image->BitDepth(), 32);
  ASSERT_EQ(image->ConvertTo24Bits(), kVemoImageOk);
  EXPECT_EQ(image->BitDepth(), 24);
  // The transparent pixel comes out white and the opaque red one is unchanged.
  EXPECT_EQ(image->GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(image->GetPixel(1, 0), 0x000000FFu);
}

class VemoImageSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per process id, so concurrent runs of the suite do not share files. TearDown
    // removes it along with everything saved in it.
    dir_ = std::filesystem::temp_directory_path() / ("vemo-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(VemoImageSaveTest, WritesABmpUnderAnAnsiPath) {
  auto image = CVEMO_Image::CreateInstance();
  ASSERT_EQ(image->Create(120, 100, 24), kVemoImageOk);
  image->SetPixel(10, 20, 0x000000FF);
  image->SetResolutionX(400);
  // The resolutions are checked after reloading, which shows they are written into the file.
  image->SetResolutionY(300);
  // A Chinese file name, handed over in the ANSI code page as the key libraries take it.
  const std::string utf8Path = (dir_ / "印章.bmp").string();
  // The UTF-8 path is converted to the ANSI code page. Save must convert it back to reach the same
  // file that LoadImageFile opens below.
  const std::string ansiPath = platform::WideToAnsi(*platform::Utf8ToUtf16(utf8Path));
  ASSERT_EQ(image->Save(ansiPath.c_str(), CVEMO_Image::kFormatBmpPng), kVemoImageOk) << image->LastError();
  Bitmap back;
  std::string error;
  ASSERT_TRUE(platform::gdi::LoadImageFile(utf8Path, back, &error)) << error;
  EXPECT_EQ(back.format(), PixelFormat::kRgb24);
  EXPECT_EQ(back.GetPixel(10, 20), (Color{255, 0, 0, 255}));
  EXPECT_EQ(back.dpiX(), 400);
  EXPECT_EQ(back.dpiY(), 300);
}

TEST_F(VemoImageSaveTest, RefusedSaves) {
  const std::string path = (dir_ / "x.bmp").string();
  auto empty = CVEMO_Image::CreateInstance();
  auto image = CVEMO_Image::CreateInstance();
  ASSERT_EQ(image->Create(2, 2, 24), kVemoImageOk);
  // A file inside a folder that does not exist, so the write itself fails and gives
  // kVemoImageFileError.
  const std::string missingFolder = (dir_ / "none" / "x.bmp").string();
  struct Case {
    const char* name;
    CVEMO_Image* image;
    const char* path;
    int format;
    int status;
  };
  const Case cases[] = {
      {"no picture", empty.get(), path.c_str(), CVEMO_Image::kFormatBmpPng, kVemoImageEmpty},
      {"format 1", image.get(), path.c_str(), 1, kVemoImageBadArgument},
      {"no path", image.get(), nullptr, CVEMO_Image::kFormatBmpPng, kVemoImageBadArgument},
      {"empty path", image.get(), "", CVEMO_Image::kFormatBmpPng, kVemoImageBadArgument},
      {"missing folder", image.get(), missingFolder.c_str(), CVEMO_Image::kFormatBmpPng, kVemoImageFileError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.image->Save(c.path, c.format), c.status) << c.name;
    EXPECT_FALSE(c.image->LastError().empty()) << c.name;
  }
  // None of the cases aimed at this path left a file there.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
