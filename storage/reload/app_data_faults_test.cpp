// Seal picture files when the local application-data folder cannot be written: a file stands
// where the folder should be, or the folder is read-only. Placing a seal fails with the picture
// status and leaves no file; rebuilding pictures on open skips the seal and leaves the drawing's
// seal, its image and its record exactly as they were. Neither crashes nor shows a message.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/db/raster_image.h"
#include "platform/os/paths.h"
#include "storage/placement/seal_placement.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/testing/storage_fixture.h"
#include "storage/reload/seal_reload.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Ways to make the application-data folder unwritable, and to undo them.
struct Blocker {
  const char* name;
  bool needsPermissions;  // root ignores permission bits
  std::function<void(const fs::path&)> block;
  std::function<void(const fs::path&)> unblock;
};

std::vector<Blocker> Blockers() {
  return {
      {"a file where the folder should be", false,
       [](const fs::path& folder) {
         fs::rename(folder, fs::path(folder).concat(".aside"));
         std::ofstream(folder) << "in the way";
       },
       [](const fs::path& folder) {
         fs::remove(folder);
         fs::rename(fs::path(folder).concat(".aside"), folder);
       }},
      {"a read-only folder", true, [](const fs::path& folder) { ::chmod(folder.c_str(), 0500); },
       [](const fs::path& folder) { ::chmod(folder.c_str(), 0700); }},
  };
}

bool Skipped(const Blocker& blocker) {
  if (!blocker.needsPermissions || ::geteuid() != 0) return false;
  std::printf("[ SKIPPED  ] %s: root ignores permission bits\n", blocker.name);
  return true;
}

class AppDataFaultTest : public testing::StorageTest {
 protected:
  AcDbObjectId Entity(std::uint64_t handle) {
    AcDbObjectId id;
    if (db()->getAcDbObjectId(id, false, AcDbHandle(handle)) != Acad::eOk || id.isErased()) return {};
    return id;
  }
  Bytes StoredData(std::u16string_view name) {
    Bytes data(kSealDataBufferSize, 0);
    EXPECT_EQ(ReadRecordData(name, XrecName(name), data), Acad::eOk);
    return data;
  }
};

TEST_F(AppDataFaultTest, PlacingASealFailsWithThePictureStatus) {
  const platform::gdi::Bitmap picture = testing::TestSealPicture(200, 100);
  BitmapBmpWriter writer(picture);
  fs::create_directories(pictures());
  for (const Blocker& blocker : Blockers()) {
    if (Skipped(blocker)) continue;
    blocker.block(pictures());
    SealRecord record;
    const int status = CreateSealPicture({0, 0, 0}, {60, 60, 0}, db(), u"K", record, &writer);
    const bool isFolder = fs::is_directory(pictures());
    const auto files = isFolder ? pictureFiles() : std::vector<std::string>{};
    blocker.unblock(pictures());
    EXPECT_EQ(status, kStatusPictureFailed) << blocker.name;
    EXPECT_TRUE(files.empty()) << blocker.name << ": no file left behind";
    EXPECT_TRUE(ui.alerts().empty()) << blocker.name;
  }
  // A folder that cannot even be made (its parent is a file) fails the same way.
  std::ofstream(scratch("plain-file")) << "x";
  SealRecord record;
  EXPECT_EQ(CreateSealPicture({0, 0, 0}, {60, 60, 0}, db(), u"K", record, &writer,
                              {platform::FromNativePath((scratch("plain-file") / "pictures").string()), {}}),
            kStatusPictureFailed);
  EXPECT_TRUE(fs::is_regular_file(scratch("plain-file")));
}

TEST_F(AppDataFaultTest, ReloadSkipsSealsItCannotRebuildAndChangesNothing) {
  for (const Blocker& blocker : Blockers()) {
    if (Skipped(blocker)) continue;
    SealRecord record;
    ASSERT_EQ(WriteTestSeal(u"SIGN_DICT0", record), 0) << blocker.name;
    const fs::path png = pictures() / platform::ToNativePath(record.pngName());
    fs::remove(png);
    ReopenDrawing();
    const Bytes before = StoredData(u"SIGN_DICT0");

    blocker.block(pictures());
    ReloadSealPictures();
    blocker.unblock(pictures());

    EXPECT_FALSE(fs::exists(png)) << blocker.name;
    EXPECT_FALSE(Entity(record.imageHandle()).isNull()) << blocker.name << ": the seal's image is kept";
    EXPECT_EQ(StoredData(u"SIGN_DICT0"), before) << blocker.name;
    EXPECT_TRUE(ui.alerts().empty()) << blocker.name;
    EXPECT_TRUE(ui.messageBoxes().empty()) << blocker.name;

    // Once the folder can be written again the next open rebuilds the picture.
    ReopenDrawing();
    ReloadSealPictures();
    EXPECT_TRUE(fs::exists(png)) << blocker.name;

    AcDbObjectId erased;
    ASSERT_EQ(RemoveSealRecord(u"SIGN_DICT0", erased), 0) << blocker.name;
  }
}

}  // namespace
}  // namespace storage
