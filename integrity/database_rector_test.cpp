// The change tracker as a database reactor: which objects of which drawing it notes.
#include "integrity/database_rector.h"

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/db/symbol_tables.h"

namespace {

// Fixture that installs the process-wide tracker as a reactor on two drawings, only one of which
// is made the working drawing.
class RectorTest : public ::testing::Test {
 protected:
  // Both drawings get the reactor, so the tests can show that only the working drawing's objects
  // are noted.
  void SetUp() override {
    previous_ = acdbHostApplicationServices()->workingDatabase();
    acdbHostApplicationServices()->setWorkingDatabase(&working_);
    working_.addReactor(&UserDatabaseRector());
    other_.addReactor(&UserDatabaseRector());
    // The tracker outlives each test, so notes from earlier tests are dropped here; the origin
    // list is left alone.
    Clear();
  }
  // Reactors come off before the member drawings are destroyed, and the earlier working drawing is
  // restored.
  void TearDown() override {
    working_.removeReactor(&UserDatabaseRector());
    other_.removeReactor(&UserDatabaseRector());
    acdbHostApplicationServices()->setWorkingDatabase(previous_);
    Clear();
  }
  static void Clear() {
    UserDatabaseRector().AddedList().clear();
    UserDatabaseRector().ErasedList().clear();
    UserDatabaseRector().ModifiedList().clear();
  }
  // Appending through model space reaches objectAppended on every drawing that has the tracker as
  // a reactor.
  static AcDbObjectId AppendLine(AcDbDatabase& db) {
    AcDbBlockTableRecord* ms = nullptr;
    EXPECT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    AcDbObjectId id;
    auto* line = new AcDbLine({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(ms->appendAcDbEntity(id, line), Acad::eOk);
    line->close();
    ms->close();
    return id;
  }
  AcDbDatabase working_, other_;
  AcDbDatabase* previous_ = nullptr;
};

TEST_F(RectorTest, NotesEntitiesOfTheWorkingDrawingOnly) {
  AcDbObjectId line = AppendLine(working_);
  // other_ is not the working drawing, so its line fails IsWorkingDatabase and is not noted.
  AppendLine(other_);
  ASSERT_EQ(UserDatabaseRector().AddedList().size(), 1u) << "only the working drawing's line";
  EXPECT_EQ(UserDatabaseRector().AddedList()[0].GetHandle(), line.handle().value());
  EXPECT_EQ(UserDatabaseRector().AddedList()[0].GetName(), u"Add");

  Clear();
  AcDbObject* obj = nullptr;
  ASSERT_EQ(acdbOpenObject(obj, line, AcDb::kForWrite), Acad::eOk);
  obj->erase();
  obj->close();
  ASSERT_EQ(UserDatabaseRector().ErasedList().size(), 1u);
  EXPECT_EQ(UserDatabaseRector().ErasedList()[0].GetHandle(), line.handle().value());
  EXPECT_EQ(UserDatabaseRector().ModifiedList().size(), 1u) << "closing the write open is a change too";

  Clear();
  AcDbObject* table = nullptr;
  // The layer table is not an AcDbEntity, so objectModified drops it before noting.
  ASSERT_EQ(acdbOpenObject(table, working_.layerTableId(), AcDb::kForWrite), Acad::eOk);
  table->close();
  EXPECT_TRUE(UserDatabaseRector().ModifiedList().empty()) << "a table is not an entity";
}

}  // namespace
