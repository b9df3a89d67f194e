// The built module rebuilds the seal pictures of every drawing the host announces as loaded:
// one opened while the module is loaded, and those already open when it loads, also when
// another drawing is current. The seals are written with the storage code's own test fixture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "platform/os/codepage.h"
#include "platform/os/paths.h"
#include "storage/records/testing/storage_fixture.h"

namespace {

namespace fs = std::filesystem;

std::u16string modulePath() {
  const char* dir = std::getenv("SEALCAD_BUILD_DIR");
  return platform::Utf8ToUtf16Lossy(std::string(dir ? dir : ".") + "/lib/sealcad/ArxVemoCad.arx");
}

class ModuleReloadTest : public storage::testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    setenv("SEALCAD_UKEY", scratch("no-key").c_str(), 1);
  }
  void TearDown() override {
    acrxDynamicLinker()->unloadModule(u"ArxVemoCad.arx", false);
    StorageTest::TearDown();
  }
  bool loadModule() {
    testing::internal::CaptureStderr();  // the key library preload reports there
    const bool loaded = acrxDynamicLinker()->loadModule(modulePath().c_str(), false);
    testing::internal::GetCapturedStderr();
    return loaded;
  }
  // A sealed drawing whose picture file is gone, as on another machine; returns the file.
  fs::path SealWithoutPicture() {
    storage::SealRecord record;
    EXPECT_EQ(WriteTestSeal(u"SIGN_DICT0", record), 0);
    const fs::path png = pictures() / platform::ToNativePath(record.pngName());
    fs::remove(png);
    return png;
  }
};

TEST_F(ModuleReloadTest, ADrawingOpenedWhileTheModuleIsLoadedGetsItsPicturesBack) {
  ASSERT_TRUE(loadModule()) << acrxDynamicLinker()->lastError();
  const fs::path png = SealWithoutPicture();
  ReopenDrawing();
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(ModuleReloadTest, DrawingsOpenBeforeTheModuleLoadsAreEachRebuilt) {
  const fs::path png = SealWithoutPicture();
  ReopenDrawing();
  AcApDocument* sealed = doc();
  // Another drawing is current when the module arrives.
  AcApDocument* other = acDocManagerPtr()->newDocument();
  ASSERT_EQ(acDocManagerPtr()->curDocument(), other);
  ASSERT_FALSE(fs::exists(png));

  ASSERT_TRUE(loadModule()) << acrxDynamicLinker()->lastError();
  EXPECT_TRUE(fs::exists(png)) << "the sealed drawing was rebuilt although it was not current";
  EXPECT_EQ(acDocManagerPtr()->curDocument(), other);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), other->database())
      << "the current drawing's database is the working one again";
  acDocManagerPtr()->closeDocument(other);
  EXPECT_EQ(doc(), sealed);
}

}  // namespace
