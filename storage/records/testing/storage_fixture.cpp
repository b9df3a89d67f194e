/*
 * Implements the seal-storage test fixture. SetUp makes a unique scratch folder under the system
 * temp directory, points XDG_DATA_HOME at its appdata subfolder, installs the fixture's scripted
 * frontend, loads the raster-image module and opens a new drawing whose file name lies in the
 * scratch folder. TearDown undoes these steps in reverse order. Tests reach the drawing through
 * doc() and db(), which look up the current document on each call, so ReopenDrawing can swap the
 * drawing underneath them. WriteTestSeal and StoreRawSeal put seal data into that drawing, through
 * the record writer or as raw split-string bytes, and the listing helpers report what landed in
 * the folders.
 */
#include "storage/records/testing/storage_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/runtime/dynamic_linker.h"
#include "storage/records/seal_record_writer.h"
#include "storage/records/seal_status.h"
#include "storage/records/split_string.h"

namespace storage::testing {

void StorageTest::SetUp() {
  // mkdtemp replaces the trailing six X characters in place, so the pattern must be a writable
  // buffer; std::string::data() gives one since C++17.
  std::string pattern = (std::filesystem::temp_directory_path() / "storage-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  std::filesystem::create_directories(appData());
  // The old value is kept only when it is set, so TearDown can tell an unset variable from an
  // empty one and put back exactly what was there.
  if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
  setenv("XDG_DATA_HOME", appData().c_str(), 1);
  // The frontend that was installed before is remembered so TearDown can reinstall it.
  previous_ = setHostFrontend(&ui);
  ASSERT_TRUE(acrxDynamicLinker()->loadModule(kImageModuleName, false));
  AcApDocument* created = acDocManagerPtr()->newDocument();
  ASSERT_NE(created, nullptr);
  // A file name inside the scratch folder lets save() and ReopenDrawing write and reread the
  // drawing without touching anything outside the test.
  created->database()->setFileName(scratch("drawing.dxf").string());
}

void StorageTest::TearDown() {
  // Teardown runs in the reverse order of SetUp, starting with closing the open documents.
  acDocManagerPtr()->closeAll();
  acrxDynamicLinker()->unloadModule(kImageModuleName, false);
  // Clears the host's note of a failed save, so a failure noted in one test does not carry into
  // the next.
  acDocManagerPtr()->clearSaveFailed();
  setHostFrontend(previous_);
  if (oldDataHome_) {
    setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void StorageTest::ReopenDrawing(bool readOnly) {
  // The path is read first because after closeDocument, doc() and db() no longer refer to this
  // drawing.
  const std::string path = db()->fileName();
  ASSERT_EQ(db()->save(), Acad::eOk) << db()->lastError();
  ASSERT_EQ(acDocManagerPtr()->closeDocument(doc()), Acad::eOk);
  std::string error;
  // The reopened file becomes the current document, so later doc() and db() calls see it; readOnly
  // is passed through to the open.
  ASSERT_EQ(acDocManagerPtr()->openDocument(path, readOnly, nullptr, &error), Acad::eOk) << error;
}

std::vector<std::string> StorageTest::appDataFiles() const {
  std::vector<std::string> names;
  // This iterator throws when the folder is missing; SetUp creates appData, so it is present for
  // the whole test.
  for (const auto& entry : std::filesystem::directory_iterator(appData())) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted to let tests compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> StorageTest::pictureFiles() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form, a missing picture folder ends the loop at once and yields an empty
  // list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(pictures(), ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int StorageTest::WriteTestSeal(std::u16string_view name, SealRecord& record, std::size_t signatureSize,
                               std::u16string_view info) {
  platform::gdi::Bitmap picture = TestSealPicture(200, 100);
  BitmapBmpWriter writer(picture);
  std::vector<std::uint8_t> signature(signatureSize);
  // Bytes follow i * 7 + 1 truncated to 8 bits, e.g. i = 0 gives 1, i = 1 gives 8, i = 37 gives
  // 260 - 256 = 4. The first zero comes at i = 73, so the default 64-byte signature has none of
  // its own.
  for (std::size_t i = 0; i < signatureSize; ++i) signature[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Sizes of 4 or less keep no zero byte.
  if (signatureSize > 4) signature[3] = signature[4] = 0;  // zero bytes must survive too
  SealRecordInput input;
  input.insertionPoint = {10, 10, 0};
  input.secondPoint = {70, 70, 0};
  input.name = name;
  input.sealInfo = info;
  input.keyText = u"{\"keytype\":1}";
  input.signature = signature;
  input.picture = &writer;
  // The status of WriteSealRecord is returned unchanged; tests treat 0 as success.
  return WriteSealRecord(input, record);
}

void StorageTest::StoreRawSeal(std::u16string_view name, std::span<const std::uint8_t> data) {
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db()->namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
  AcDbObjectId id;
  AcDbDictionary* slot = nullptr;
  // An existing slot dictionary is reused, so storing the same name twice overwrites the record
  // instead of failing on a duplicate key.
  if (nod->getAt(name, id) == Acad::eOk) {
    ASSERT_EQ(acdbOpenObject(slot, id, AcDb::kForWrite), Acad::eOk);
  } else {
    slot = new AcDbDictionary();
    ASSERT_EQ(nod->setAt(name, slot, id), Acad::eOk);
  }
  // The named objects dictionary is closed as soon as the slot exists or has been added.
  nod->close();
  AcDbXrecord* xrec = nullptr;
  // An existing XRecord under the same key is replaced rather than added again.
  if (slot->getAt(XrecName(name), id) == Acad::eOk) {
    ASSERT_EQ(acdbOpenObject(xrec, id, AcDb::kForWrite), Acad::eOk);
  } else {
    xrec = new AcDbXrecord();
    ASSERT_EQ(slot->setAt(XrecName(name), xrec, id), Acad::eOk);
  }
  xrec->setFromRbChain(EncodeSplitString(data));
  xrec->close();
  slot->close();
}

// For 200 x 100 the red rows are 0, 50 and 99 and the red columns are 0 and 199, so ink and white
// meet in every band of rows and columns.
platform::gdi::Bitmap TestSealPicture(int width, int height) {
  using platform::gdi::Color;
  platform::gdi::Bitmap picture;
  picture.Create(width, height, platform::gdi::PixelFormat::kRgb24);
  picture.Fill(Color{255, 255, 255, 255});
  const Color red{255, 0, 0, 255};
  for (int x = 0; x < width; ++x) {
    picture.SetPixel(x, 0, red);
    picture.SetPixel(x, height - 1, red);
    picture.SetPixel(x, height / 2, red);
  }
  for (int y = 0; y < height; ++y) {
    picture.SetPixel(0, y, red);
    picture.SetPixel(width - 1, y, red);
  }
  return picture;
}

}  // namespace storage::testing
