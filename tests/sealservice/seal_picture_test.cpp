// Seal pictures: from the key (picture record or electronic seal), from the cloud platform
// with the encryption-certificate retry and the default picture, in the configured colour;
// and the run-length painting itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/png_codec.h"
#include "platform/image/vemo_image.h"
#include "platform/os/codepage.h"
#include "platform/picture/default_seal.h"
#include "sealservice/picture_decode.h"
#include "tests/sealservice/service_fixture.h"

namespace sealservice {
namespace {

using testing::ServiceTest;

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

// Colours keep red in the low byte and blue in the high byte; the SealColor setting 16711680 used
// below is 0xFF0000, kBlue.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

class SealPictureTest : public ServiceTest {
 protected:
  std::string LastBox() const {
    return Boxes().empty() ? std::string() : Utf8(Boxes().back().caption) + " | " + Utf8(Boxes().back().text);
  }
};

TEST_F(SealPictureTest, KeyPicturesInTheSealColour) {
  struct Case {
    const char* name;
    const char* algorithm;
    const char* sealColor;  // empty: the default
    uint32_t ink;
  };
  // Per the row names, rsa rows take the key's picture record and sm2 rows its electronic seal;
  // QuickSlot's picture inks rows and columns 20 to 79, so (50,50) is ink and (5,50) background.
  const Case cases[] = {
      {"picture record, default colour", "rsa", "", kRed},
      {"picture record, blue", "rsa", "16711680", kBlue},
      {"electronic seal, default colour", "sm2", "", kRed},
      {"electronic seal, blue", "sm2", "16711680", kBlue},
  };
  for (const Case& c : cases) {
    // Each row adds a new slot and restarts the cloud with only that slot's seal.
    const int slot = AddSlot(testing::QuickSlot(c.algorithm));
    StartCloud({{CloudSeal(slot)}, {}});
    SetUser("CONFIG", "SealColor", c.sealColor);
    auto service = OpenService();
    StartSession(*service, slot);
    auto image = CVEMO_Image::CreateInstance();
    ASSERT_EQ(service->LoadSealPicture(*image), 0) << c.name << ": " << LastBox();
    EXPECT_EQ(image->Width(), 100) << c.name;
    EXPECT_EQ(image->Height(), 100) << c.name;
    EXPECT_EQ(image->GetPixel(50, 50), c.ink) << c.name;
    EXPECT_EQ(image->GetPixel(5, 50), kWhite) << c.name;
    // 100 pixels over 42 and 40 millimetres.
    EXPECT_EQ(image->ResolutionX(), 60) << c.name;
    EXPECT_EQ(image->ResolutionY(), 63) << c.name;
    EXPECT_EQ(service->pictureState(), 2) << c.name;
    EXPECT_EQ(Utf8(service->pictureType()), "RLE") << c.name;
  }
}

TEST_F(SealPictureTest, ElectronicSealWithPngPicture) {
  std::vector<uint8_t> png;
  // The stock seal drawing, 200 pixels wide, is stored on the sm2 key as PNG in place of the
  // run-length picture.
  ASSERT_TRUE(platform::gdi::EncodePng(picture::DrawDefaultSeal(200), png, nullptr));
  softkey::SlotOptions options = testing::QuickSlot("sm2");
  options.sealPicture = png;
  options.sealPictureType = "PNG";
  const int slot = AddSlot(options);
  StartCloud({{CloudSeal(slot)}, {}});
  struct Case {
    const char* sealColor;
    uint32_t ink;
  };
  const Case cases[] = {{"", kRed}, {"16711680", kBlue}};
  for (const Case& c : cases) {
    SetUser("CONFIG", "SealColor", c.sealColor);
    auto service = OpenService();
    StartSession(*service, slot);
    auto image = CVEMO_Image::CreateInstance();
    ASSERT_EQ(service->LoadSealPicture(*image), 0) << LastBox();
    ASSERT_EQ(image->Width(), 200);
    EXPECT_EQ(image->BitDepth(), 24);
    // 200 pixels over 42 mm is 120.95 dpi, rounded up from .7; over 40 mm exactly 127.
    EXPECT_EQ(image->ResolutionX(), 121);
    EXPECT_EQ(image->ResolutionY(), 127);
    // ink counts pixels of the requested colour and red those of pure red: for blue, a red count
    // of 0 shows no red is left; for red the two counts match; more than 100 ink pixels rules out
    // a blank picture.
    int ink = 0, red = 0;
    for (int y = 0; y < image->Height(); ++y) {
      for (int x = 0; x < image->Width(); ++x) {
        ink += image->GetPixel(x, y) == c.ink;
        red += image->GetPixel(x, y) == kRed;
      }
    }
    EXPECT_GT(ink, 100) << "colour " << c.sealColor;
    EXPECT_EQ(red, c.ink == kRed ? ink : 0) << "colour " << c.sealColor;
    EXPECT_EQ(Utf8(service->pictureType()), "PNG");
  }
}

TEST_F(SealPictureTest, CloudPicturesForKeysWithoutSeal) {
  softkey::SlotOptions options = testing::QuickSlot("rsa");
  options.sealName.clear();
  const int slot = AddSlot(options);
  // The key's encryption certificate as text, the value a platform binding must equal for the
  // picture to be handed out.
  const std::string encCert = Utf8(EncCertOf(slot));
  struct Case {
    const char* name;
    std::string sealEncCert;  // the platform's binding
    int result;
    const char* boxText;      // on failure
  };
  const Case cases[] = {
      {"plain seal", "", 0, ""},
      {"seal bound to the key's encryption certificate", encCert, 0, ""},
      {"seal bound to another encryption certificate", "ENC-OTHER", -1, "加密证书不匹配"},
  };
  for (const Case& c : cases) {
    sealcloud::SealEntry seal = CloudSeal(slot);
    seal.encCert = c.sealEncCert;
    // Cloud pictures take their millimetre size from this platform entry.
    seal.width = 25;
    seal.height = 50;
    StartCloud({{seal}, {}});
    SetUser("CONFIG", "SealColor", "16711680");
    auto service = OpenService();
    StartSession(*service, slot);
    // A key without a seal has source 1, the case where the picture comes from the cloud.
    ASSERT_EQ(service->GetSealSource(), 1) << c.name;
    auto image = CVEMO_Image::CreateInstance();
    const size_t before = Boxes().size();
    EXPECT_EQ(service->LoadSealPicture(*image), c.result) << c.name << ": " << LastBox();
    if (c.result == 0) {
      EXPECT_EQ(image->Width(), 100) << c.name;
      EXPECT_EQ(image->GetPixel(50, 50), kBlue) << c.name;
      EXPECT_EQ(image->ResolutionX(), 101) << c.name << ": 100 pixels over 25 mm";
      EXPECT_EQ(image->ResolutionY(), 50) << c.name << ": 100 pixels over 50 mm";
      EXPECT_EQ(Boxes().size(), before) << c.name;
    } else {
      ASSERT_EQ(Boxes().size(), before + 1) << c.name;
      EXPECT_EQ(Utf8(Boxes().back().caption), "云平台错误") << c.name;
      EXPECT_EQ(Utf8(Boxes().back().text), c.boxText) << c.name;
    }
  }
}

TEST_F(SealPictureTest, PlatformWithoutPictureGivesTheDefaultSeal) {
  softkey::SlotOptions options = testing::QuickSlot("rsa");
  options.sealName.clear();
  const int slot = AddSlot(options);
  StartCloud({{CloudSeal(slot)}, {}});
  auto service = OpenService();
  StartSession(*service, slot);
  // The platform forgets the seal between the information and the picture query.
  StartCloud({}, CloudPort());
  auto image = CVEMO_Image::CreateInstance();
  // Losing the seal is not an error: the load succeeds with the 400-pixel default seal at
  // resolution 400, type code -1 and no box.
  EXPECT_EQ(service->LoadSealPicture(*image), 0) << LastBox();
  EXPECT_TRUE(image->IsLoaded());
  EXPECT_EQ(image->Width(), 400);
  EXPECT_EQ(image->ResolutionX(), 400);
  EXPECT_EQ(service->sealTypeCode(), -1);
  EXPECT_TRUE(Boxes().empty()) << LastBox();
}

TEST_F(SealPictureTest, CloudPictureKeyProblems) {
  softkey::SlotOptions options = testing::QuickSlot("rsa");
  options.sealName.clear();
  const int slot = AddSlot(options);
  struct Case {
    const char* name;
    const char* ourKey;
    const char* caption;
    const char* textPart;
  };
  // An empty or short PictureKey is refused with a box naming the setting; a sixteen-character key
  // unlike the cloud's gives a different caption and text.
  const Case cases[] = {
      {"no picture key", "", "云平台错误", "PictureKey"},
      {"picture key too short", "short", "云平台错误", "PictureKey"},
      {"key differs from the platform's", "Zz9#kP2!zX9$mB4&", "错误", "取章模失败！"},
  };
  for (const Case& c : cases) {
    StartCloud({{CloudSeal(slot)}, {}});
    SetModule("SERVER", "PictureKey", c.ourKey);
    auto service = OpenService();
    StartSession(*service, slot);
    auto image = CVEMO_Image::CreateInstance();
    const size_t before = Boxes().size();
    EXPECT_EQ(service->LoadSealPicture(*image), -1) << c.name;
    ASSERT_EQ(Boxes().size(), before + 1) << c.name;
    EXPECT_EQ(Utf8(Boxes().back().caption), c.caption) << c.name;
    EXPECT_NE(Utf8(Boxes().back().text).find(c.textPart), std::string::npos) << c.name << ": " << LastBox();
  }
}

TEST(RunLengthPainting, InkRunsAndResolution) {
  // Decoding starts at byte 0, so the header acts as codes: its tag and size digits are skips
  // that run off row 0, each size field's zero byte ends a row, and the final '3' skips 19
  // pixels of row 2.
  std::vector<uint8_t> picture = testing::SquarePicture();
  // The header is 13 tag digits, two 4-byte size fields and the final '3', 22 bytes, so resizing
  // keeps only the header.
  picture.resize(22);
  picture.insert(picture.end(), {0x03, 0x25, 0x00});  // row 2: ink run of 3 (plus one), then a skip
  picture.insert(picture.end(), {0x43, 0x00});        // row 3: exactly 3 ink pixels
  auto image = CVEMO_Image::CreateInstance();
  // The two zeros are the millimetre sizes; with neither given the resolution falls back to 400.
  ASSERT_TRUE(DecodeRunLengthInto(picture, 0, 0, kBlue, *image));
  // Renders six pixels of row y from column from, # for ink and . for background.
  const auto marks = [&](int y, int from) {
    std::string text;
    for (int x = from; x < from + 6; ++x) text += image->GetPixel(x, y) == kBlue ? '#' : '.';
    return text;
  };
  // Traced: the header's '3' leaves columns 0 to 18 of row 2 blank, code 0x03 inks 19 to 22, and
  // 0x25 leaves 23 as background.
  EXPECT_EQ(marks(2, 18), ".####.") << "code 0x03 inks the pixel after the run too";
  EXPECT_EQ(marks(3, 0), "###...") << "code 0x43 inks exactly three";
  EXPECT_EQ(marks(1, 0), "......") << "header rows stay background";
  EXPECT_EQ(image->ResolutionX(), 400) << "no millimetre sizes";

  ASSERT_TRUE(DecodeRunLengthInto(picture, 30, 0, kBlue, *image));
  EXPECT_EQ(image->ResolutionX(), 400) << "only one millimetre size";

  // Ten bytes end inside the 13 tag digits.
  const std::vector<uint8_t> tooShort(picture.begin(), picture.begin() + 10);
  EXPECT_FALSE(DecodeRunLengthInto(tooShort, 0, 0, kBlue, *image)) << "header cut short";
}

// Only exact 0x0000FF is swapped; one step off in red or in blue stays unchanged.
TEST(PictureRecolouring, OnlyPureRedChanges) {
  auto image = CVEMO_Image::CreateInstance();
  ASSERT_EQ(image->Create(3, 1, 24), 0);
  image->SetPixel(0, 0, kRed);
  image->SetPixel(1, 0, 0x0000FE);
  image->SetPixel(2, 0, 0x0100FF);
  Recolour(*image, kBlue);
  EXPECT_EQ(image->GetPixel(0, 0), kBlue) << "pure red";
  EXPECT_EQ(image->GetPixel(1, 0), 0x0000FEu) << "almost red";
  EXPECT_EQ(image->GetPixel(2, 0), 0x0100FFu) << "red with a little blue";
}

}  // namespace
}  // namespace sealservice
