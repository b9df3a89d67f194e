/*
 * Tests how seal pictures are placed. It covers fitting a picture into a box by whole-number
 * ratios and turning it into a translucent overlay. It covers creating BMP and PNG files named by
 * clock ticks, inserting the raster image on the seal layer, refusing a repeated image key, and
 * erasing only the image that a seal record names. PlacementTest extends StorageTest with a
 * scripted tick source and a helper that adds a non-seal entity.
 */
#include "storage/placement/seal_placement.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/db/dictionary.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "platform/gdi/image_file.h"
#include "platform/os/paths.h"
#include "storage/placement/seal_image.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_status.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

// Each case fits a w x h picture into a boxW x boxH box. In the wide case, 200/100 = 2 beats 60/60
// = 1, so the width fills the box and the height is 60 * 100 / 200 = 30. In the similar-shapes
// case, the whole-number ratios 300/200 and 90/70 are both 1, so the width wins: 90 wide and 90 *
// 200 / 300 = 60 high.
TEST(FitPicture, KeepsTheShapeByWholeNumberRatios) {
  struct Case {
    const char* name;
    int w, h, boxW, boxH;
    int outW, outH;
  };
  const Case cases[] = {
      {"wide picture in a square box", 200, 100, 60, 60, 60, 30},
      {"tall picture in a square box", 100, 200, 60, 60, 30, 60},
      {"similar shapes compare equal: width wins", 300, 200, 90, 70, 90, 60},
      {"box narrower than one unit leaves the outputs", 200, 100, 0, 60, -1, -1},
      {"empty picture leaves the outputs", 0, 100, 60, 60, -1, -1},
      {"large numbers do not overflow", 9999, 9999, 2000000000, 2000000000, 2000000000, 2000000000},
  };
  for (const auto& c : cases) {
    // Outputs start at -1, so cases where FitPicture must leave them alone can be told apart from
    // a written result.
    int w = -1, h = -1;
    // In the last case a product such as 2000000000 * 9999 would exceed int, and the expected
    // square result shows that none overflowed.
    FitPicture(c.w, c.h, c.boxW, c.boxH, w, h);
    EXPECT_EQ(w, c.outW) << c.name;
    EXPECT_EQ(h, c.outH) << c.name;
  }
}

// The source has no alpha channel. The overlay gains one and keeps each colour. Exact white (255,
// 255, 255) gets alpha 0, and every other pixel gets 180, including (254, 255, 255).
TEST(OverlayPicture, WhiteBecomesClearAndEverythingElseHalfOpaque) {
  platform::gdi::Bitmap picture;
  picture.Create(3, 1, platform::gdi::PixelFormat::kRgb24);
  picture.SetPixel(0, 0, {255, 255, 255, 255});
  picture.SetPixel(1, 0, {255, 0, 0, 255});
  picture.SetPixel(2, 0, {254, 255, 255, 255});
  const platform::gdi::Bitmap overlay = MakeOverlayPicture(picture);
  ASSERT_TRUE(overlay.hasAlpha());
  EXPECT_EQ(overlay.GetPixel(0, 0), (platform::gdi::Color{255, 255, 255, 0})) << "white";
  EXPECT_EQ(overlay.GetPixel(1, 0), (platform::gdi::Color{255, 0, 0, 180})) << "ink";
  EXPECT_EQ(overlay.GetPixel(2, 0), (platform::gdi::Color{254, 255, 255, 180})) << "nearly white is not white";
}

// Adds a scripted clock to StorageTest and a way to put a non-seal entity into model space.
class PlacementTest : public testing::StorageTest {
 protected:
  // A tick source that answers `values` in turn and then keeps answering the last one.
  static TickSource Ticks(std::vector<std::int64_t> values) {
    // The vector and the next index live in shared state, so every copy of the returned callable
    // advances one sequence: {1000, 1005, 1010} answers 1000, 1005, 1010, 1010, and so on.
    auto state = std::make_shared<std::pair<std::vector<std::int64_t>, std::size_t>>(std::move(values), 0);
    return [state] {
      auto& [v, i] = *state;
      return v[std::min(i++, v.size() - 1)];
    };
  }

  // Appends a line from (0, 0, 0) to (100, 0, 0) to model space, closing both objects, and returns
  // its id.
  AcDbObjectId AddLine() {
    AcDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(acdbOpenObject(space, db()->modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* line = new AcDbLine({0, 0, 0}, {100, 0, 0});
    AcDbObjectId id;
    EXPECT_EQ(space->appendAcDbEntity(id, line), Acad::eOk);
    line->close();
    space->close();
    return id;
  }
};

// The record's file names come from the first and last ticks, 1000.bmp and 1010.png, and only the
// PNG stays on disk.
TEST_F(PlacementTest, CreatesThePictureFilesAndPlacesTheFittedPicture) {
  const platform::gdi::Bitmap picture = testing::TestSealPicture(200, 100);
  BitmapBmpWriter writer(picture);
  SealRecord record;
  const int status = CreateSealPicture({10, 20, 0}, {70, 80, 0}, db(), u"SIGN_DICT0_XRECImgKey", record, &writer,
                                       {{}, Ticks({1000, 1005, 1010})});
  ASSERT_EQ(status, 0);
  EXPECT_EQ(record.bmpName(), u"1000.bmp");
  EXPECT_EQ(record.pngName(), u"1010.png");
  EXPECT_EQ(pictureFiles(), std::vector<std::string>{"1010.png"}) << "both BMP files are deleted";
  EXPECT_EQ(record.picturePath(), platform::FromNativePath((pictures() / "1010.png").string()));
  EXPECT_EQ(record.pictureWidth(), 200u);
  EXPECT_EQ(record.pictureHeight(), 100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.pictureData().data()), 13), "8888888888888");
  // 200 x 100 in a 60 x 60 box: 60 x 30, moved up by 15.
  EXPECT_EQ(record.imageRect(), (ImageRect{10, 35, 70, 65}));

  platform::gdi::Bitmap png;
  ASSERT_TRUE(platform::gdi::LoadImageFile((pictures() / "1010.png").string(), png, nullptr));
  // The saved PNG follows the overlay rule: the test picture's frame is half opaque and its white
  // inside is clear.
  EXPECT_EQ(png.GetPixel(0, 0).alpha, 180) << "the red frame";
  EXPECT_EQ(png.GetPixel(5, 5).alpha, 0) << "the white inside";

  AcDbObjectId imageId;
  ASSERT_EQ(db()->getAcDbObjectId(imageId, false, AcDbHandle(record.imageHandle())), Acad::eOk);
  AcDbObjectPointer<AcDbRasterImage> image(imageId, AcDb::kForRead);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->layer(), u"SignImgLayer");
  EXPECT_TRUE(image->isSetDisplayOpt(AcDbRasterImage::kTransparent));
  EXPECT_TRUE(image->isImageTransparent());
  AcGePoint3d origin;
  AcGeVector3d u, v;
  image->getOrientation(origin, u, v);
  // The image's origin and u, v vectors span the fitted rectangle exactly: 60 wide, 30 high,
  // starting at the raised y of 35.
  EXPECT_EQ(origin, (AcGePoint3d{10, 35, 0}));
  EXPECT_EQ(u, (AcGeVector3d{60, 0, 0}));
  EXPECT_EQ(v, (AcGeVector3d{0, 30, 0}));
  EXPECT_EQ(db()->clayer(), FindSignLayer(db())) << "the seal layer stays current for the caller to restore";
}

// Both placements get a clock stuck at 500, so each name has to move past names already taken on
// disk or by the other placement.
TEST_F(PlacementTest, TakenFileNamesMoveOnToLaterTicks) {
  // A file left from an earlier session under the first name, and a clock that repeats itself.
  std::filesystem::create_directories(pictures());
  std::ofstream(pictures() / "500.bmp") << "someone else's";
  const platform::gdi::Bitmap picture = testing::TestSealPicture(100, 100);
  BitmapBmpWriter writer(picture);
  SealRecord first, second;
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"K1", first, &writer, {{}, Ticks({500})}), 0);
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"K2", second, &writer, {{}, Ticks({500})}), 0);
  EXPECT_NE(first.bmpName(), u"500.bmp");
  EXPECT_NE(first.pngName(), second.pngName()) << "two placements never share a file";
  std::ifstream kept(pictures() / "500.bmp");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(content, "someone else's");
  EXPECT_EQ(pictureFiles().size(), 3u) << "the old file and two PNG files";
}

// Each failure must return 76 and leave the pictures folder empty. The failures are a null writer,
// a writer whose WriteBmp fails, and a 99 x 99 picture that counts as one that cannot be encoded.
TEST_F(PlacementTest, PictureFailuresAreStatus76) {
  struct FailingWriter : SealBmpWriter {
    bool WriteBmp(const std::string&) override { return false; }
  } failing;
  const platform::gdi::Bitmap tooSmall = testing::TestSealPicture(99, 99);
  BitmapBmpWriter small(tooSmall);
  struct Case {
    const char* name;
    SealBmpWriter* writer;
  };
  const Case cases[] = {{"no picture object", nullptr}, {"the picture is not written", &failing},
                        {"a picture that cannot be encoded", &small}};
  for (const auto& c : cases) {
    SealRecord record;
    EXPECT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"K", record, c.writer), 76) << c.name;
    // This is checked after every case, so a failing placement must also remove any file it made
    // before failing.
    EXPECT_TRUE(pictureFiles().empty()) << c.name;
  }
}

// Places a prepared PNG directly. Then checks that a repeated image key is refused with 10 and a
// command-line message, and that a missing path or key gives 3.
TEST_F(PlacementTest, AnImageKeyIsPlacedOnlyOnce) {
  std::filesystem::create_directories(pictures());
  const std::string png = (pictures() / "p.png").string();
  ASSERT_TRUE(platform::gdi::SaveImageFile(png, MakeOverlayPicture(testing::TestSealPicture(100, 100)), nullptr));
  SealRecord record;
  AcDbObjectId image;
  const std::u16string path = platform::FromNativePath(png);
  ASSERT_EQ(PlaceSealImage(db(), path, u"SIGN_DICT0_XRECImgKey", {0, 0, 0}, {5, 5, 0}, image, record), 0);
  const std::uint64_t handle = record.imageHandle();
  // Placing under the same key again gives status 10, and the record keeps the first placement's
  // handle.
  EXPECT_EQ(PlaceSealImage(db(), path, u"SIGN_DICT0_XRECImgKey", {0, 0, 0}, {5, 5, 0}, image, record), 10);
  EXPECT_EQ(ui.commandLineText(), u"已经存在影像!");
  EXPECT_EQ(record.imageHandle(), handle);
  EXPECT_EQ(PlaceSealImage(db(), u"", u"K", {0, 0, 0}, {5, 5, 0}, image, record), 3) << "no path";
  // The path ends in a separator, so with an empty key there is no file name to fall back to
  // either.
  EXPECT_EQ(PlaceSealImage(db(), u"/folder/", u"", {0, 0, 0}, {5, 5, 0}, image, record), 3) << "no key";
  // An empty key falls back to the file name.
  EXPECT_EQ(PlaceSealImage(db(), path, u"", {0, 0, 0}, {5, 5, 0}, image, record), 0);
  // The fallback key is the file name, so the image dictionary now holds p.png.
  EXPECT_TRUE(AcDbObjectPointer<AcDbDictionary>(AcDbRasterImageDef::imageDictionary(db()), AcDb::kForRead)->has(u"p.png"));
}

// After a seal was placed, GetLayerNames lists only layer 0, so the seal layer is left out of the
// offered names.
TEST_F(PlacementTest, TheSealLayerIsNeverOfferedForProtectionAndLocksOnRequest) {
  const platform::gdi::Bitmap picture = testing::TestSealPicture(100, 100);
  BitmapBmpWriter writer(picture);
  SealRecord record;
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"K", record, &writer), 0);
  std::vector<std::u16string> names;
  EXPECT_EQ(GetLayerNames(db(), names), 0);
  EXPECT_EQ(names, std::vector<std::u16string>{u"0"});

  // Reopens the seal layer's record on each call, so every check sees the lock state set just
  // before it.
  auto locked = [&] { return AcDbObjectPointer<AcDbLayerTableRecord>(FindSignLayer(db()), AcDb::kForRead)->isLocked(); };
  SetSignLayerLocked(true);
  EXPECT_TRUE(locked());
  SetSignLayerLocked(false);
  EXPECT_FALSE(locked());
}

// Every forged handle in the seal's otherwise genuine record must be refused with 11 and erase
// nothing. Only the handle of the picture placed under the seal's key is followed.
TEST_F(PlacementTest, ErasingFollowsOnlyTheSealsOwnPicture) {
  const platform::gdi::Bitmap picture = testing::TestSealPicture(100, 100);
  BitmapBmpWriter writer(picture);
  SealRecord seal, other;
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"SIGN_DICT0_XRECImgKey", seal, &writer), 0);
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {10, 10, 0}, db(), u"SIGN_DICT1_XRECImgKey", other, &writer), 0);
  const AcDbObjectId line = AddLine();

  struct Case {
    const char* name;
    std::uint64_t handle;
  };
  const Case cases[] = {
      {"a handle naming a line", line.handle().value()},
      {"a handle naming another seal's picture", other.imageHandle()},
      {"a handle naming the layer table", db()->layerTableId().handle().value()},
      {"a handle naming nothing", 0xFFFFFF},
  };
  for (const auto& c : cases) {
    // A copy of the real record with only the handle changed, so the key and every other field
    // still match.
    SealRecord forged = seal;
    forged.setImageHandle(c.handle);
    AcDbObjectId erased;
    EXPECT_EQ(EraseSealImage(db(), u"", u"SIGN_DICT0_XRECImgKey", erased, forged), 11) << c.name;
    EXPECT_TRUE(erased.isNull()) << c.name;
  }
  EXPECT_FALSE(line.isErased());
  AcDbObjectId otherImage;
  db()->getAcDbObjectId(otherImage, false, AcDbHandle(other.imageHandle()));
  EXPECT_FALSE(otherImage.isErased());

  AcDbObjectId erased;
  // With the true record, the seal's own picture is erased and reported through `erased`.
  EXPECT_EQ(RemoveSealImage(db(), u"SIGN_DICT0_XRECImgKey", seal, erased), 0);
  EXPECT_EQ(erased.handle().value(), seal.imageHandle());
  EXPECT_TRUE(erased.isErased());
  EXPECT_EQ(RemoveSealImage(db(), u"SIGN_DICT0_XRECImgKey", seal, erased), 11) << "the key is gone";
}

}  // namespace
}  // namespace storage
