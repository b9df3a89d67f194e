// Application classes: registration, saving and loading their own fields, proxies for newer
// versions, and persistent reactors that hear of write opens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/db/database.h"
#include "host/db/database_impl.h"
#include "host/db/filer.h"
#include "host/db/symbol_tables.h"
#include "host/db/testing/temp_dir.h"
#include "host/dxf/custom_objects.h"

namespace {

using cadhost::testing::TempDir;

// A tracking entity like the ones applications attach to entities they watch.
class Tracker : public AcDbEntity {
 public:
  // Written first; dwgInFields answers eMakeMeProxy when the saved number is larger, which the
  // proxy test causes by rewriting 1 to 2.
  static constexpr std::uint32_t kVersion = 1;
  // Set by each SetUp and deleted by TearDown, so every test has a fresh registration.
  static AcRxClass* cls;
  static AcDbObject* make() { return new Tracker; }
  const AcRxClass* isA() const override { return cls; }

  // The DXF filer writes both integers as 90 tags and each id as a 330 handle, so the saved fields
  // read 90 version, 90 count, then one 330 per id.
  Acad::ErrorStatus dwgOutFields(AcDbDwgFiler* f) const override {
    f->writeUInt32(kVersion);
    f->writeInt32(static_cast<std::int32_t>(attached.size()));
    for (auto id : attached) f->writeSoftPointerId(id);
    return f->filerStatus();
  }
  // Reads in the write order; the filer checks each group code, so any other order fails with a
  // bad field type.
  Acad::ErrorStatus dwgInFields(AcDbDwgFiler* f) override {
    std::uint32_t version = 0;
    f->readUInt32(&version);
    if (version > kVersion) return Acad::eMakeMeProxy;
    std::int32_t n = 0;
    f->readInt32(&n);
    attached.clear();
    // Stops at the first filer error so that a short list does not keep reading; ids that come
    // back null are dropped.
    for (std::int32_t i = 0; i < n && f->filerStatus() == Acad::eOk; ++i) {
      AcDbObjectId id;
      f->readSoftPointerId(&id);
      if (!id.isNull()) attached.push_back(id);
    }
    return f->filerStatus();
  }
  // Static, so the notices can be read after the tracker is closed and its database gone.
  void openedForModify(const AcDbObject* obj) override { modifiedHandles.push_back(obj->handle()); }

  AcDbObjectIdArray attached;
  static std::vector<AcDbHandle> modifiedHandles;
};
AcRxClass* Tracker::cls = nullptr;
std::vector<AcDbHandle> Tracker::modifiedHandles;

class CustomClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hierarchy is rebuilt after registration and before the tests ask about parents.
    Tracker::cls = newAcRxClass("TestTracker", "AcDbEntity", 31, 55, 0, &Tracker::make, "TESTTRACKER", "TESTAPP");
    acrxBuildClassHierarchy();
    // modifiedHandles outlives each test, so it is emptied here.
    Tracker::modifiedHandles.clear();
  }
  void TearDown() override { deleteAcRxClass(Tracker::cls); }
};

TEST_F(CustomClassTest, RegistrationNamesTheClassAndItsParent) {
  EXPECT_EQ(Tracker::cls->name(), "TestTracker");
  EXPECT_EQ(Tracker::cls->dxfName(), "TESTTRACKER");
  EXPECT_TRUE(Tracker::cls->isDerivedFrom(acrxFindClass("AcDbEntity")));
  EXPECT_FALSE(Tracker::cls->isDerivedFrom(acrxFindClass("AcDbRasterImage")));
  // Registering the same name with the same arguments hands back the existing class rather than a
  // second one.
  EXPECT_EQ(newAcRxClass("TestTracker", "AcDbEntity", 31, 55, 0, &Tracker::make, "TESTTRACKER", "TESTAPP"), Tracker::cls)
      << "the same class again is the same class";
}

TEST_F(CustomClassTest, LookupsFollowRegistrationAndRemoval) {
  const AcRxClass* builtinLine = acrxFindClassByDxfName("LINE");
  ASSERT_NE(builtinLine, nullptr);
  EXPECT_EQ(builtinLine, acrxFindClass("AcDbLine"));
  EXPECT_EQ(acrxFindClass("TestTracker"), Tracker::cls);
  EXPECT_EQ(acrxFindClassByDxfName("TESTTRACKER"), Tracker::cls);

  // Application classes that take a DXF name already in use: the latest one answers for it
  // while it is registered, then the one before it, then the built-in class again.
  AcRxClass* first = newAcRxClass("TestLineA", "AcDbEntity", 1, 0, 0, &Tracker::make, "LINE", "TESTAPP");
  AcRxClass* second = newAcRxClass("TestLineB", "AcDbEntity", 1, 0, 0, &Tracker::make, "LINE", "TESTAPP");
  // The newest registration answers for a DXF name it shares.
  EXPECT_EQ(acrxFindClassByDxfName("LINE"), second);
  EXPECT_EQ(acrxFindClass("TestLineA"), first);
  // Deleting the newest class brings back the one registered before it, and its name lookup fails
  // from then on.
  deleteAcRxClass(second);
  EXPECT_EQ(acrxFindClassByDxfName("LINE"), first);
  EXPECT_EQ(acrxFindClass("TestLineB"), nullptr);
  deleteAcRxClass(first);
  EXPECT_EQ(acrxFindClassByDxfName("LINE"), builtinLine);
  EXPECT_EQ(acrxFindClass("TestLineA"), nullptr);
  EXPECT_EQ(acrxFindClassByDxfName("NO_SUCH_RECORD"), nullptr);
}

TEST_F(CustomClassTest, ADifferentClassUnderATakenNameAborts) {
  // Unlike the repeat registration above, the same name with a different parent and DXF name
  // aborts with "Class mismatch".
  EXPECT_DEATH(newAcRxClass("TestTracker", "AcDbObject", 31, 55, 0, nullptr, "OTHER", "X"), "Class mismatch");
}

TEST_F(CustomClassTest, FieldsSurviveSaveAndLoadAndReactorsHearWriteOpens) {
  TempDir dir;
  AcDbHandle lineHandle, trackerHandle;  // ids die with their database; handles do not
  {
    AcDbObjectId lineId, trackerId;
    AcDbDatabase db;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* line = new AcDbLine({0, 0, 0}, {1, 1, 0});
    ASSERT_EQ(ms->appendAcDbEntity(lineId, line), Acad::eOk);
    auto* tracker = new Tracker;
    tracker->attached = {lineId};
    ASSERT_EQ(ms->appendAcDbEntity(trackerId, tracker), Acad::eOk);
    // A reactor on the line pointing at the tracker; it must survive save and load for the write
    // opens below to reach openedForModify.
    line->addPersistentReactor(trackerId);
    lineHandle = lineId.handle();
    trackerHandle = trackerId.handle();
    line->close();
    tracker->close();
    ms->close();
    ASSERT_EQ(db.saveAs(dir.file("t.dxf")), Acad::eOk) << db.lastError();
  }
  AcDbDatabase back;
  // Loading gives new ids; the saved handles find the same objects again.
  ASSERT_EQ(back.readDxfFile(dir.file("t.dxf")), Acad::eOk) << back.lastError();
  AcDbObjectId line2, tracker2;
  ASSERT_EQ(back.getAcDbObjectId(line2, false, lineHandle), Acad::eOk);
  ASSERT_EQ(back.getAcDbObjectId(tracker2, false, trackerHandle), Acad::eOk);
  Tracker* t = nullptr;
  ASSERT_EQ(acdbOpenObject(t, tracker2, AcDb::kForRead), Acad::eOk);
  // The saved 330 handle resolved to the reloaded line's new id.
  EXPECT_EQ(t->attached, AcDbObjectIdArray{line2});
  t->close();
  // Two write opens, each closed, should give two notices.
  for (int i = 0; i < 2; ++i) {
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenObject(obj, line2, AcDb::kForWrite), Acad::eOk);
    obj->close();
  }
  EXPECT_EQ(Tracker::modifiedHandles, (std::vector<AcDbHandle>{lineHandle, lineHandle}))
      << "one notice per write open";
}

TEST_F(CustomClassTest, NewerSavedVersionLoadsAsAProxyAndIsWrittenBackAsRead) {
  TempDir dir;
  AcDbHandle trackerHandle;
  {
    AcDbObjectId trackerId;
    AcDbDatabase db;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* tracker = new Tracker;
    ASSERT_EQ(ms->appendAcDbEntity(trackerId, tracker), Acad::eOk);
    trackerHandle = trackerId.handle();
    tracker->close();
    ms->close();
    ASSERT_EQ(db.saveAs(dir.file("v.dxf")), Acad::eOk);
  }
  // Turn the saved version 1 into version 2, as a later program would have written it.
  std::ifstream in(dir.file("v.dxf"));
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The filer writes the version as the first 90 tag right after the "100 TestTracker" marker, so
  // this text is where it lands.
  auto at = text.find("TestTracker\n 90\n1\n");
  ASSERT_NE(at, std::string::npos) << text;
  // 18 is the length of the searched text; only the version digit changes.
  text.replace(at, 18, "TestTracker\n 90\n2\n");
  std::ofstream(dir.file("v2.dxf")) << text;

  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(dir.file("v2.dxf")), Acad::eOk) << back.lastError();
  // The load status stays in the object's slot and is looked up by handle.
  EXPECT_EQ(cadhost::dxf::customLoadStatus(back.impl(), trackerHandle), Acad::eMakeMeProxy);
  AcDbObjectId id;
  ASSERT_EQ(back.getAcDbObjectId(id, false, trackerHandle), Acad::eOk);
  AcDbObject* obj = nullptr;
  ASSERT_EQ(acdbOpenObject(obj, id, AcDb::kForWrite), Acad::eOk);
  // The failed load left the record as the original object, so it is no Tracker.
  EXPECT_EQ(dynamic_cast<Tracker*>(obj), nullptr);
  EXPECT_EQ(obj->isA()->name(), "AcDbProxyEntity");
  obj->close();
  ASSERT_EQ(back.saveAs(dir.file("v3.dxf")), Acad::eOk);
  std::ifstream again(dir.file("v3.dxf"));
  std::stringstream s3;
  s3 << again.rdbuf();
  // The proxy is saved with its tags as read, so version 2 is still in the new file.
  EXPECT_NE(s3.str().find("TestTracker\n 90\n2\n"), std::string::npos) << "the proxy keeps its data";
}

}  // namespace
