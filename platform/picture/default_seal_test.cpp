/*
 * Checks the default seal three ways. It probes pixels at known points and confirms only pure red
 * and pure white are used. It checks that the run-length coding fits the record field and that the
 * packed DIB decodes back. It also checks that the committed PNG matches the drawing pixel for
 * pixel.
 */
#include "platform/picture/default_seal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/image_file.h"
#include "platform/picture/seal_picture.h"

namespace picture {
namespace {

using platform::gdi::Bitmap;
using platform::gdi::Color;

const Color kWhite{255, 255, 255, 255};
const Color kRed{255, 0, 0, 255};

// The committed PNG is looked up under SEALCAD_SOURCE_DIR when that is set, and otherwise beside
// this source file's path as the compiler recorded it.
std::string CommittedFile() {
  const char* root = std::getenv("SEALCAD_SOURCE_DIR");
  const std::filesystem::path base =
      root ? std::filesystem::path(root) / "platform/picture" : std::filesystem::path(__FILE__).parent_path();
  return (base / "data/default_seal.png").string();
}

TEST(DefaultSeal, IsARedRoundSealOnWhite) {
  const Bitmap seal = DrawDefaultSeal();
  ASSERT_EQ(seal.width(), kDefaultSealSize);
  ASSERT_EQ(seal.height(), kDefaultSealSize);
  EXPECT_EQ(seal.dpiX(), 400);
  const int c = kDefaultSealSize / 2;
  struct Probe {
    const char* name;
    int x, y;
    Color want;
  };
  // With c = 200 and the drawing centred at 199.5, column 16 lies 183.5 from the centre, inside
  // the outer ring's 172..188. Column 80 lies 119.5 away, between the rings and clear of the star.
  const Probe probes[] = {
      {"corner", 0, 0, kWhite},
      {"ring, left", c - 184, c, kRed},
      {"ring, top", c, c - 184, kRed},
      {"between ring and star", c - 120, c, kWhite},
      {"star centre", c, c - 8, kRed},
  };
  for (const Probe& p : probes) EXPECT_EQ(seal.GetPixel(p.x, p.y), p.want) << p.name;
  // Pure red and white only, so recolouring and the encoder see every ink pixel as ink.
  for (int y = 0; y < seal.height(); ++y)
    for (int x = 0; x < seal.width(); ++x) {
      const Color px = seal.GetPixel(x, y);
      ASSERT_TRUE(px == kWhite || px == kRed) << x << "," << y;
    }
}

TEST(DefaultSeal, FitsTheRecordAndTheImageCodecForm) {
  std::vector<std::uint8_t> coded;
  ASSERT_EQ(EncodeSealBitmap(kSealPictureTag, DrawDefaultSeal(), coded), kPictureOk);
  EXPECT_LE(coded.size(), kSealPictureFieldSize);

  const std::vector<std::uint8_t> dib = DefaultSealDib();
  ASSERT_GE(dib.size(), platform::gdi::kBmpInfoHeaderSize);
  // A packed DIB starts with its header's own size as a little-endian number, so the first byte is
  // 40.
  EXPECT_EQ(dib[0], 40);
  Bitmap fromDib;
  std::string error;
  ASSERT_TRUE(platform::gdi::DecodePackedDib(dib, fromDib, &error)) << error;
  EXPECT_EQ(fromDib.GetPixel(kDefaultSealSize / 2, kDefaultSealSize / 2 - 8), kRed);
}

TEST(DefaultSeal, CommittedFileIsTheDrawnPicture) {
  // Regenerate with SEALCAD_WRITE_DEFAULT_SEAL=1 after changing the drawing.
  const Bitmap seal = DrawDefaultSeal();
  // The file is written before the comparison, so a regenerating run still checks the file it has
  // just written.
  if (std::getenv("SEALCAD_WRITE_DEFAULT_SEAL")) {
    std::string error;
    ASSERT_TRUE(platform::gdi::SaveImageFile(CommittedFile(), seal, &error)) << error;
  }
  Bitmap committed;
  std::string error;
  ASSERT_TRUE(platform::gdi::LoadImageFile(CommittedFile(), committed, &error)) << error;
  ASSERT_EQ(committed.width(), seal.width());
  ASSERT_EQ(committed.height(), seal.height());
  for (int y = 0; y < seal.height(); ++y)
    for (int x = 0; x < seal.width(); ++x) ASSERT_EQ(committed.GetPixel(x, y), seal.GetPixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace picture
