// The tracking entity: registration, watched ids, saving and loading, proxies for newer
// versions, and the notes it leaves in the change tracker.
#include "integrity/tracking_entity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/db/database.h"
#include "host/db/symbol_tables.h"
#include "host/db/testing/temp_dir.h"
#include "host/dxf/custom_objects.h"
#include "integrity/database_rector.h"

namespace {

using cadhost::testing::TempDir;

class TrackingEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMyEntReator::rxInit();
    UserDatabaseRector().ModifiedList().clear();
  }
  void TearDown() override { CMyEntReator::rxUninit(); }

  // A drawing with a line watched by a tracking entity, saved to `path`.
  void SaveWatchedLine(const std::string& path, AcDbHandle& line, AcDbHandle& tracker) {
    AcDbDatabase db;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    AcDbObjectId lineId, trackerId;
    auto* l = new AcDbLine({0, 0, 0}, {1, 1, 0});
    ASSERT_EQ(ms->appendAcDbEntity(lineId, l), Acad::eOk);
    auto* t = new CMyEntReator;
    ASSERT_EQ(ms->appendAcDbEntity(trackerId, t), Acad::eOk);
    t->attachTo(lineId);
    l->addPersistentReactor(trackerId);
    l->close();
    t->close();
    ms->close();
    ASSERT_EQ(db.saveAs(path), Acad::eOk) << db.lastError();
    line = lineId.handle();
    tracker = trackerId.handle();
  }

  static std::string ReadText(const std::string& path) {
    std::stringstream ss;
    ss << std::ifstream(path).rdbuf();
    return ss.str();
  }
};

TEST_F(TrackingEntityTest, RegisteredUnderItsNamesAndVersions) {
  const AcRxClass* cls = acrxFindClassByDxfName("MYENTREATOR");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls, CMyEntReator::desc());
  EXPECT_EQ(cls->name(), "CMyEntReator");
  EXPECT_EQ(cls->myParent(), acrxFindClass("AcDbEntity"));
  EXPECT_EQ(cls->dwgVersion(), 31);
  EXPECT_EQ(cls->maintenanceVersion(), 55);
  EXPECT_EQ(cls->proxyFlags(), 0);
  EXPECT_EQ(cls->appName(),
            "ARXCUSTOMENTITYDEMOAPP |Product Desc: A description for your object |Company: Your company name |WEB "
            "Address: Your company WEB site address");
  CMyEntReator::rxInit();
  EXPECT_EQ(CMyEntReator::desc(), cls) << "registering again keeps the one class";
}

TEST_F(TrackingEntityTest, AttachAndDetachKeepEachIdOnce) {
  AcDbDatabase db;
  AcDbObjectId a = db.layerTableId(), b = db.blockTableId();
  CMyEntReator t;
  AcDbObjectIdArray ids;
  struct Step {
    const char* what;
    bool attach;
    AcDbObjectId id;
    Acad::ErrorStatus status;
    AcDbObjectIdArray after;
  };
  const Step steps[] = {
      {"attach a", true, a, Acad::eOk, {a}},
      {"attach a again changes nothing", true, a, Acad::eOk, {a}},
      {"attach b", true, b, Acad::eOk, {a, b}},
      {"detach a", false, a, Acad::eOk, {b}},
      {"detach a again", false, a, Acad::eKeyNotFound, {b}},
      {"detach b", false, b, Acad::eOk, {}},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.attach ? t.attachTo(s.id) : t.detachFrom(s.id), s.status) << s.what;
    t.getAttachedToObjs(ids);
    EXPECT_EQ(ids, s.after) << s.what;
  }
}

TEST_F(TrackingEntityTest, WatchedIdsSurviveSaveAndLoad) {
  TempDir dir;
  AcDbHandle line, tracker;
  SaveWatchedLine(dir.file("w.dxf"), line, tracker);
  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(dir.file("w.dxf")), Acad::eOk) << back.lastError();
  AcDbObjectId lineId, trackerId;
  ASSERT_EQ(back.getAcDbObjectId(lineId, false, line), Acad::eOk);
  ASSERT_EQ(back.getAcDbObjectId(trackerId, false, tracker), Acad::eOk);
  CMyEntReator* t = nullptr;
  ASSERT_EQ(acdbOpenObject(t, trackerId, AcDb::kForRead), Acad::eOk);
  AcDbObjectIdArray ids;
  t->getAttachedToObjs(ids);
  EXPECT_EQ(ids, AcDbObjectIdArray{lineId});
  EXPECT_FALSE(t->GetModifyMark()) << "the mark is not saved";
  t->close();
}

TEST_F(TrackingEntityTest, SavedDataOfAnotherShapeLoadsWithoutHarm) {
  TempDir dir;
  AcDbHandle line, tracker;
  SaveWatchedLine(dir.file("w.dxf"), line, tracker);
  const std::string text = ReadText(dir.file("w.dxf"));
  const std::string fields = "CMyEntReator\n 90\n1\n 90\n1\n";
  ASSERT_NE(text.find(fields), std::string::npos) << text;
  struct Case {
    const char* what;
    std::string replacement;
    Acad::ErrorStatus load;
    bool proxy;
  };
  const Case cases[] = {
      {"version 2 is kept as a proxy", "CMyEntReator\n 90\n2\n 90\n1\n", Acad::eMakeMeProxy, true},
      {"a count far above the saved ids is kept as read", "CMyEntReator\n 90\n1\n 90\n2000000000\n", Acad::eEndOfFile, true},
      {"a negative count", "CMyEntReator\n 90\n1\n 90\n-5\n", Acad::eOk, false},
  };
  for (const Case& c : cases) {
    std::string changed = text;
    changed.replace(changed.find(fields), fields.size(), c.replacement);
    std::ofstream(dir.file("c.dxf")) << changed;
    AcDbDatabase back;
    Acad::ErrorStatus es = back.readDxfFile(dir.file("c.dxf"));
    if (es != Acad::eOk) {
      EXPECT_FALSE(c.proxy) << c.what << ": " << back.lastError();
      continue;
    }
    EXPECT_EQ(cadhost::dxf::customLoadStatus(back.impl(), tracker), c.load) << c.what;
    AcDbObjectId id;
    ASSERT_EQ(back.getAcDbObjectId(id, false, tracker), Acad::eOk) << c.what;
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenObject(obj, id, AcDb::kForRead), Acad::eOk) << c.what;
    EXPECT_EQ(CMyEntReator::cast(obj) == nullptr, c.proxy) << c.what;
    obj->close();
  }
}

TEST_F(TrackingEntityTest, EveryWriteOpenOfAWatchedEntityNotesItAndRedrawClearsTheMark) {
  TempDir dir;
  AcDbHandle line, tracker;
  SaveWatchedLine(dir.file("w.dxf"), line, tracker);
  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(dir.file("w.dxf")), Acad::eOk) << back.lastError();
  AcDbObjectId lineId, trackerId;
  ASSERT_EQ(back.getAcDbObjectId(lineId, false, line), Acad::eOk);
  ASSERT_EQ(back.getAcDbObjectId(trackerId, false, tracker), Acad::eOk);
  for (int i = 0; i < 2; ++i) {
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenObject(obj, lineId, AcDb::kForWrite), Acad::eOk);
    obj->close();
  }
  AcDbObject* readOnly = nullptr;
  ASSERT_EQ(acdbOpenObject(readOnly, lineId, AcDb::kForRead), Acad::eOk);
  readOnly->close();
  const std::vector<CModifylist>& modified = UserDatabaseRector().ModifiedList();
  ASSERT_EQ(modified.size(), 2u) << "one note per write open, none for a read open";
  EXPECT_EQ(modified[0].GetHandle(), line.value());
  EXPECT_EQ(modified[1].GetName(), u"Modify");
  CMyEntReator* t = nullptr;
  ASSERT_EQ(acdbOpenObject(t, trackerId, AcDb::kForRead), Acad::eOk);
  EXPECT_TRUE(t->GetModifyMark());
  t->subSetAttributes();
  EXPECT_FALSE(t->GetModifyMark());
  t->close();
}

TEST_F(TrackingEntityTest, NonEntitiesAreNotNoted) {
  AcDbDatabase db;
  CMyEntReator t;
  AcDbObject* table = nullptr;
  ASSERT_EQ(acdbOpenObject(table, db.layerTableId(), AcDb::kForRead), Acad::eOk);
  t.openedForModify(table);
  table->close();
  EXPECT_TRUE(UserDatabaseRector().ModifiedList().empty());
  EXPECT_FALSE(t.GetModifyMark());
}

}  // namespace
