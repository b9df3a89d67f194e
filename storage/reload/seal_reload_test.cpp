/*
 * Tests ReloadSealPictures on drawings made by the storage fixture. The usual setup writes a seal,
 * removes its PNG as if the drawing came from another machine, saves and reopens the drawing, and
 * then runs the handler. The ReloadTest helpers look up live image entities by handle, read the
 * erased-entity map and a seal's stored bytes, and overwrite the stored record with a forged one.
 * The cases cover the no-change path, a rebuild and its map entry, read-only documents, rejected
 * file names, undecodable records, a forged image handle, a picture at the size bound rebuilt
 * under a file-size limit, and the earliest record layout. A last test checks the map text format
 * on its own.
 */
#include "storage/reload/seal_reload.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/db/dictionary.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/runtime/dynamic_linker.h"
#include "integrity/database_rector.h"
#include "platform/gdi/image_file.h"
#include "platform/os/paths.h"
#include "platform/picture/seal_picture.h"
#include "storage/placement/seal_layer.h"
#include "storage/placement/seal_placement.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ReloadTest : public testing::StorageTest {
 protected:
  // The live image entity whose handle is `handle`, null when there is none or it was erased.
  AcDbObjectId Entity(std::uint64_t handle) {
    AcDbObjectId id;
    // A handle that is not found or names an erased object gives a null id, so tests check both
    // outcomes with isNull().
    if (db()->getAcDbObjectId(id, false, AcDbHandle(handle)) != Acad::eOk || id.isErased()) return {};
    return id;
  }
  std::u16string ErasedMapText() {
    std::u16string text;
    EXPECT_EQ(ReadListText(kErasedMapDict, text), Acad::eOk);
    return text;
  }
  Bytes StoredData(std::u16string_view name) {
    // A zero-filled buffer of the full stored size is read whole, so before-and-after comparisons
    // also cover the signature bytes.
    Bytes data(kSealDataBufferSize, 0);
    EXPECT_EQ(ReadRecordData(name, XrecName(name), data), Acad::eOk);
    return data;
  }
  // Stores `record` under `name` in place of the record part of `data` (its stored data,
  // signature included), as a drawing carrying that record would hold it.
  void StoreRecord(std::u16string_view name, const SealRecord& record, Bytes data) {
    // Only the leading record bytes are replaced and the rest of data, signature included, is
    // kept; data must be at least as long as the record.
    std::copy(record.bytes().begin(), record.bytes().end(), data.begin());
    StoreRawSeal(name, data);
  }
  // A seal written here, whose PNG file is then lost (as on another machine).
  SealRecord SealWithoutPng(std::u16string_view name) {
    SealRecord record;
    EXPECT_EQ(WriteTestSeal(name, record), 0);
    // Only the PNG is removed, which is the file the handler checks for.
    fs::remove(pictures() / platform::ToNativePath(record.pngName()));
    return record;
  }
};

TEST_F(ReloadTest, PicturesPresentChangeNothingAndTheFileIsNotWritten) {
  SealRecord record;
  ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", record), 0);
  ReopenDrawing();
  const std::string path = db()->fileName();
  // The reload finds the PNG in place, so it must neither save nor rebuild; an unchanged write
  // time shows that no save happened.
  const auto time = fs::last_write_time(path);
  const auto files = pictureFiles();
  ReloadSealPictures();
  EXPECT_EQ(pictureFiles(), files);
  EXPECT_FALSE(Entity(record.imageHandle()).isNull()) << "the seal's image stays";
  std::u16string text;
  // With no stored map and nothing re-created, the handler returns before writing a map record.
  EXPECT_EQ(ReadListText(kErasedMapDict, text), Acad::eKeyNotFound) << "no map record for nothing re-created";
  EXPECT_EQ(fs::last_write_time(path), time) << "no save";
  EXPECT_TRUE(ui.alerts().empty());
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(ReloadTest, RebuildThatFailsPutsTheLayerLockAndTheCurrentLayerBack) {
  SealWithoutPng(u"SIGN_DICT0");
  ReopenDrawing();
  const AcDbObjectId current = db()->clayer();
  ASSERT_TRUE(IsSignLayerLocked(db()));
  // The current layer must differ from the seal layer; otherwise putting it back could not be told
  // apart from leaving the seal layer current.
  ASSERT_NE(current, FindSignLayer(db()));
  // Without the image module the old picture can be erased but no new one placed.
  ASSERT_TRUE(acrxDynamicLinker()->unloadModule(kImageModuleName, false));
  ReloadSealPictures();
  // Exactly one box is shown: the failed placement shows its error after the restore step has run.
  EXPECT_EQ(ui.messageBoxes().size(), 1u);
  EXPECT_TRUE(IsSignLayerLocked(db())) << "the seal layer is locked again";
  EXPECT_EQ(db()->clayer(), current) << "the current layer is the one from before";
}

TEST_F(ReloadTest, AMissingPngIsRebuiltAndRevocationFindsTheNewImageThroughTheMap) {
  const SealRecord record = SealWithoutPng(u"SIGN_DICT0");
  ReopenDrawing();
  const Bytes before = StoredData(u"SIGN_DICT0");
  ReloadSealPictures();

  const fs::path png = pictures() / platform::ToNativePath(record.pngName());
  ASSERT_TRUE(fs::exists(png)) << "the picture file is written again";
  EXPECT_FALSE(fs::exists(pictures() / platform::ToNativePath(record.bmpName()))) << "the BMP is deleted";
  // The old handle now names an erased entity, so the lookup gives a null id.
  EXPECT_TRUE(Entity(record.imageHandle()).isNull()) << "the old image is erased";
  const std::u16string map = ErasedMapText();
  const std::string old = std::to_string(record.imageHandleLow());
  // With one seal the map reads "old,new", e.g. "165,212", so its text must start with the old
  // handle followed by a comma.
  ASSERT_EQ(map.substr(0, old.size() + 1), std::u16string(old.begin(), old.end()) + u",");
  // The rest of the text after the comma is the new handle; this works because a single entry has
  // no ':' separator.
  const std::uint64_t recreated = std::stoull(std::string(map.begin() + old.size() + 1, map.end()));
  EXPECT_NE(recreated, record.imageHandle());
  const AcDbObjectId image = Entity(recreated);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(AcDbObjectPointer<AcDbRasterImage>(image, AcDb::kForRead)->layer(), u"SignImgLayer");
  EXPECT_EQ(StoredData(u"SIGN_DICT0"), before) << "the seal record itself never changes";
  EXPECT_TRUE(AcDbObjectPointer<AcDbLayerTableRecord>(FindSignLayer(db()), AcDb::kForRead)->isLocked());

  // Saved with the drawing, the map leads revocation to the re-created picture.
  ReopenDrawing();
  AcDbObjectId erased;
  EXPECT_EQ(RemoveSealRecord(u"SIGN_DICT0", erased), 0);
  // Revocation follows the saved map from the record's old handle to the re-created image.
  EXPECT_EQ(erased.handle().value(), recreated);
  EXPECT_TRUE(ui.alerts().empty());
}

TEST_F(ReloadTest, OpeningAgainElsewhereReplacesTheMapValue) {
  const SealRecord record = SealWithoutPng(u"SIGN_DICT0");
  ReopenDrawing();
  ReloadSealPictures();
  const std::u16string first = ErasedMapText();
  fs::remove(pictures() / platform::ToNativePath(record.pngName()));
  ReopenDrawing();
  ReloadSealPictures();
  const std::u16string second = ErasedMapText();
  // The seal record never changes, so the second rebuild uses the same old handle as key, and its
  // newer handle overwrites the first value.
  EXPECT_NE(first, second);
  EXPECT_EQ(second.find(u':'), std::u16string::npos) << "still one entry for the one seal: " << std::string(second.begin(), second.end());
}

TEST_F(ReloadTest, DrawingsWithoutSealsKeepTheirMapAndModifiedEntriesAreCollected) {
  const std::u16string map = u"1,2";
  const std::u16string modified = u"5,0,a:6,1,b";
  ASSERT_EQ(WriteTextRecord(kErasedMapDict, &map), 0);
  ASSERT_EQ(WriteTextRecord(kModifiedListDict, &modified), 0);
  ReopenDrawing();
  auto& list = UserDatabaseRector().ModifiedList();
  // The modified list is shared state that the handler appends to, so it is cleared before and
  // after; only this drawing's two entries are counted.
  list.clear();
  ReloadSealPictures();
  // With no seals the handler returns after reading the map, leaving the stored "1,2" untouched.
  EXPECT_EQ(ErasedMapText(), u"1,2");
  ASSERT_EQ(list.size(), 2u);
  // The second field of each entry becomes the high 32 bits of the handle: "6,1" gives 6 + 2^32.
  EXPECT_EQ(list[1].GetHandle(), 6u + (1ull << 32));
  EXPECT_EQ(list[1].GetName(), u"b");
  list.clear();
}

TEST_F(ReloadTest, AReadOnlyDocumentIsLeftAlone) {
  SealWithoutPng(u"SIGN_DICT0");
  ReopenDrawing();
  const std::string path = db()->fileName();
  ASSERT_EQ(acDocManagerPtr()->closeDocument(doc()), Acad::eOk);
  std::string error;
  ASSERT_EQ(acDocManagerPtr()->openDocument(path, true, nullptr, &error), Acad::eOk) << error;
  const auto time = fs::last_write_time(path);
  ReloadSealPictures();
  // The handler returns before it creates the picture folder, so the listing finds no folder and
  // is empty.
  EXPECT_TRUE(pictureFiles().empty()) << "no picture file";
  EXPECT_EQ(fs::last_write_time(path), time) << "no save";
  std::u16string text;
  EXPECT_EQ(ReadListText(kErasedMapDict, text), Acad::eKeyNotFound) << "no map record";
}

TEST_F(ReloadTest, HostileFileNamesAreNeverJoinedToTheFolder) {
  SealRecord honest;
  ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", honest), 0);
  const Bytes data = StoredData(u"SIGN_DICT0");
  fs::remove(pictures() / platform::ToNativePath(honest.pngName()));
  struct Case {
    const char* name;
    std::u16string bmp, png;
  };
  // An absolute path beside the application-data folder, turned into the host's string form.
  const std::u16string outside = platform::FromNativePath((scratch("outside.png")).string());
  const Case cases[] = {
      {"PNG name climbing out", u"1.bmp", u"../outside.png"},
      {"absolute PNG name", u"1.bmp", outside},
      {"PNG name with a separator", u"1.bmp", u"sub/x.png"},
      {"PNG name with a backslash", u"1.bmp", u"..\\outside.png"},
      {"PNG name with a drive", u"1.bmp", u"C:x.png"},
      {"BMP name climbing out", u"../outside.bmp", u"x.png"},
      {"empty PNG name", u"1.bmp", u""},
      {"PNG name that is only dots", u"1.bmp", u".."},
      {"PNG name of a settings file", u"1.bmp", u"mimeapps.list"},
      {"PNG name without an extension", u"1.bmp", u"applications"},
      {"PNG name that is only the extension", u"1.bmp", u".png"},
      {"PNG name of a BMP", u"1.bmp", u"x.bmp"},
      {"PNG name with the extension inside", u"1.bmp", u"x.png.desktop"},
      {"BMP name of a settings file", u"user-dirs.dirs", u"x.png"},
  };
  for (const auto& c : cases) {
    SealRecord forged = SealRecord::FromStoredData(data);
    forged.setBmpName(c.bmp);
    forged.setPngName(c.png);
    StoreRecord(u"SIGN_DICT0", forged, data);
    // Output is measured before each run because each rejected name prints a line naming the seal.
    const std::size_t printed = ui.commandLineText().size();
    ReloadSealPictures();
    EXPECT_GT(ui.commandLineText().size(), printed) << c.name << ": a message on the command line";
    EXPECT_FALSE(fs::exists(scratch("outside.png"))) << c.name;
    EXPECT_FALSE(fs::exists(scratch("outside.bmp"))) << c.name;
    EXPECT_TRUE(pictureFiles().empty()) << c.name;
    // The application-data folder must hold only the picture folder, so no settings file was
    // written there under a forged name.
    EXPECT_EQ(appDataFiles(), std::vector<std::string>{"VEMOData"}) << c.name << ": nothing beside the picture folder";
    EXPECT_FALSE(Entity(honest.imageHandle()).isNull()) << c.name << ": the image stays";
  }
  EXPECT_NE(ui.commandLineText().find(u"SIGN_DICT0"), std::u16string::npos);
}

TEST_F(ReloadTest, PictureNamesOfEitherLetterCaseAreRebuiltInThePictureFolder) {
  SealRecord honest;
  ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", honest), 0);
  const Bytes data = StoredData(u"SIGN_DICT0");
  fs::remove(pictures() / platform::ToNativePath(honest.pngName()));
  SealRecord named = SealRecord::FromStoredData(data);
  named.setBmpName(u"77.BMP");
  named.setPngName(u"77.Png");
  // Signed elsewhere: the stored path names another user's folder.
  named.setPicturePath(u"C:\\Users\\someone\\AppData\\Local\\77.Png");
  StoreRecord(u"SIGN_DICT0", named, data);
  ReloadSealPictures();
  // The PNG is written into this user's picture folder under the record's own name, case kept,
  // whatever folder the stored path names.
  EXPECT_EQ(pictureFiles(), std::vector<std::string>{"77.Png"});
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST_F(ReloadTest, AForgedImageHandleErasesNothingElse) {
  SealRecord record = SealWithoutPng(u"SIGN_DICT0");
  AcDbObjectId line;
  {
    AcDbObjectPointer<AcDbBlockTableRecord> space(db()->modelSpaceId(), AcDb::kForWrite);
    auto* entity = new AcDbLine({0, 0, 0}, {1, 1, 0});
    ASSERT_EQ(space->appendAcDbEntity(line, entity), Acad::eOk);
    entity->close();
  }
  // The record now points at a plain line, not an image.
  record.setImageHandle(line.handle().value());
  StoreRecord(u"SIGN_DICT0", record, StoredData(u"SIGN_DICT0"));
  ReloadSealPictures();
  EXPECT_FALSE(Entity(line.handle().value()).isNull()) << "the line stays";
  ASSERT_EQ(ui.messageBoxes().size(), 1u);
  // Erasing is refused for a non-image entity, so the handler reports the erase step and leaves
  // the line.
  EXPECT_EQ(ui.messageBoxes()[0].text, u"重新加载去除章模图像出错");
  EXPECT_EQ(ui.messageBoxes()[0].caption, u"错误提示");
}

TEST_F(ReloadTest, UndecodableOrUnsignedRecordsAreSkipped) {
  SealRecord record;
  ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", record), 0);
  const Bytes data = StoredData(u"SIGN_DICT0");
  fs::remove(pictures() / platform::ToNativePath(record.pngName()));
  struct Case {
    const char* name;
    std::function<void(SealRecord&)> damage;
    const char16_t* box;  // the message box shown, or null
  };
  const Case cases[] = {
      {"size differing from the picture's own", [](SealRecord& r) { r.setPictureSize(300, 100); }, u"解码印章图片错误"},
      {"no picture data", [](SealRecord& r) { r.setPictureData({}); }, u"解码印章图片错误"},
      {"huge size", [](SealRecord& r) { r.setPictureSize(0xFFFFFFFF, 0xFFFFFFFF); }, u"解码印章图片错误"},
      {"picture claiming 8000 x 8000 pixels",
       [](SealRecord& r) {
         Bytes claim(r.pictureData().begin(), r.pictureData().end());
         std::copy_n("80008000", 8, claim.begin() + 13);
         // The setter must accept the altered bytes, so that the decode check in the handler is
         // what rejects them.
         ASSERT_TRUE(r.setPictureData(claim));
         r.setPictureSize(8000, 8000);
       },
       u"解码印章图片错误"},
      {"no signature", [](SealRecord& r) { r.setSignatureLength(0); }, nullptr},
  };
  for (const auto& c : cases) {
    SealRecord forged = SealRecord::FromStoredData(data);
    c.damage(forged);
    StoreRecord(u"SIGN_DICT0", forged, data);
    // Boxes accumulate across cases, so each case compares against the count taken just before it.
    const std::size_t boxes = ui.messageBoxes().size();
    ReloadSealPictures();
    EXPECT_TRUE(pictureFiles().empty()) << c.name;
    // In every case the seal is skipped before its image is erased, so the original entity stays.
    EXPECT_FALSE(Entity(record.imageHandle()).isNull()) << c.name;
    if (c.box) {
      ASSERT_EQ(ui.messageBoxes().size(), boxes + 1) << c.name;
      EXPECT_EQ(ui.messageBoxes().back().text, c.box) << c.name;
      EXPECT_EQ(ui.messageBoxes().back().caption, u"错误提示") << c.name;
    } else {
      EXPECT_EQ(ui.messageBoxes().size(), boxes) << c.name;
    }
  }
}

TEST_F(ReloadTest, APictureAtTheSizeBoundIsRebuiltRowByRowWithoutAPictureSizedFile) {
  // 4096 x 4096 pixels: 48 MiB as a 24-bit BMP, 64 MiB with alpha, a few kilobytes coded.
  const int side = picture::kMaxDecodedSealPictureSide;
  Bytes coded;
  ASSERT_EQ(picture::EncodeSealBitmap(picture::kSealPictureTag, testing::TestSealPicture(side, side), coded),
            picture::kPictureOk);
  SealRecord record = SealWithoutPng(u"SIGN_DICT0");
  ASSERT_TRUE(record.setPictureData(coded));
  record.setPictureSize(side, side);
  StoreRecord(u"SIGN_DICT0", record, StoredData(u"SIGN_DICT0"));
  ReopenDrawing();
  const fs::path png = pictures() / platform::ToNativePath(record.pngName());

  // The rebuild runs in a child whose files may not grow beyond 8 MiB: a picture-sized
  // temporary file cannot be written there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 8u << 20 is 8 388 608 bytes, far below a whole 48 MiB BMP. Setting the hard limit too keeps
    // the child from raising it, and ignoring SIGXFSZ makes an oversized write fail with an error
    // instead of killing the child.
    const rlimit limit{8u << 20, 8u << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    // Assertions made in the child do not reach the parent, so the result travels back as the exit
    // code.
    ReloadSealPictures();
    ::_exit(fs::exists(png) && ui.messageBoxes().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED is false when the child died from a signal, which also counts as a failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the picture was not rebuilt within the file limit";

  // Ink shows red and partly transparent, background white and see-through.
  picture::SealPictureCells cells;
  // Decoding the coded picture gives the ink cells each pixel of the PNG is checked against.
  ASSERT_EQ(picture::DecodeSealPicture(coded, cells), picture::kPictureOk);
  platform::gdi::Bitmap shown;
  ASSERT_TRUE(platform::gdi::LoadImageFile(png.string(), shown, nullptr));
  ASSERT_EQ(shown.width(), side);
  ASSERT_EQ(shown.height(), side);
  ASSERT_TRUE(shown.hasAlpha());
  int wrong = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const platform::gdi::Color want =
          cells.ink(x, y) ? platform::gdi::Color{255, 0, 0, kInkAlpha} : platform::gdi::Color{255, 255, 255, kBackgroundAlpha};
      // Every wrong pixel is counted, but only the first three are reported, to keep the output
      // short.
      if (shown.GetPixel(x, y) != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ReloadTest, RecordsOfTheEarliestLayoutAreRebuiltToo) {
  // An earliest-layout seal: placed as usual, stored as a 69640-byte record without a version.
  const platform::gdi::Bitmap picture = testing::TestSealPicture(100, 100);
  BitmapBmpWriter writer(picture);
  SealRecord old(kEarliestLayout);
  ASSERT_EQ(CreateSealPicture({0, 0, 0}, {20, 20, 0}, db(), u"SIGN_DICT0_XRECImgKey", old, &writer), 0);
  old.setSignatureLength(4);
  Bytes data(2 * (kEarliestSealRecordSize + 4), 0);
  std::copy(old.bytes().begin(), old.bytes().end(), data.begin());
  // Four nonzero signature bytes at the earliest layout's offset match the signature length of 4,
  // so the record is not skipped as unsigned.
  std::fill_n(data.begin() + kEarliestSignatureOffset, 4, 9);
  StoreRawSeal(u"SIGN_DICT0", data);
  fs::remove(pictures() / platform::ToNativePath(old.pngName()));
  ReopenDrawing();
  ReloadSealPictures();
  EXPECT_TRUE(fs::exists(pictures() / platform::ToNativePath(old.pngName())));
  // The old image is erased only if the handler found it through the earliest layout's handle
  // offsets.
  EXPECT_TRUE(Entity(old.imageHandle()).isNull()) << "found by the earliest layout's handle offsets";
  EXPECT_TRUE(ui.messageBoxes().empty());
}

TEST(ErasedMapText, EntriesInAscendingKeyOrder) {
  EXPECT_EQ(BuildErasedMapText({}), u"");
  // std::map orders the keys, so the input order does not matter, and 4294967295, the largest
  // 32-bit value, prints in full.
  EXPECT_EQ(BuildErasedMapText({{11, 21}, {10, 20}, {4294967295u, 0}}), u"10,20:11,21:4294967295,0");
}

}  // namespace
}  // namespace storage
