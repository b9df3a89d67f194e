/*
 * Exercises the database through its public interface and the object classes it hosts: each test
 * builds a fresh AcDbDatabase, opens objects by id with acdbOpenObject, changes them and closes
 * them again. Round-trip tests save with saveAs into a TempDir folder, read that file into a
 * second database with readDxfFile and compare what comes back. A few inspect the saved text
 * directly with slurp. Every opened object is closed before its database leaves scope, as the
 * database requires.
 */
#include "host/db/database.h"

#include <gtest/gtest.h>


#include "host/db/database_impl.h"
#include "host/db/dictionary.h"
#include "host/db/reactors.h"
#include "host/db/symbol_tables.h"
#include "host/db/testing/file_contents.h"
#include "host/db/testing/temp_dir.h"
#include "host/db/xrecord.h"

namespace {

using cadhost::testing::slurp;
using cadhost::testing::TempDir;

// A new database must already hold the current layer, model space and a named-object dictionary
// with a layout entry, so code can open them without reading any file first.
TEST(DatabaseTest, NewDrawingHasTheObjectsEveryDrawingNeeds) {
  AcDbDatabase db;
  EXPECT_EQ(db.release(), "AC1027");
  EXPECT_TRUE(db.canHoldSeals());
  AcDbLayerTableRecord* layer = nullptr;
  ASSERT_EQ(acdbOpenObject(layer, db.clayer(), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(layer->getName(), u"0");
  layer->close();
  AcDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(ms->getName(), u"*Model_Space");
  ms->close();
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk);
  EXPECT_TRUE(nod->has(u"ACAD_LAYOUT"));
  nod->close();
}

// One write open shuts out every other open, read or write, until close(); after that, read opens
// stack and each needs its own close().
TEST(DatabaseTest, OpenModesFollowTheHostRules) {
  AcDbDatabase db;
  AcDbObjectId id = db.namedObjectsDictionaryId();
  AcDbObject *w = nullptr, *r = nullptr;
  ASSERT_EQ(acdbOpenObject(w, id, AcDb::kForWrite), Acad::eOk);
  EXPECT_EQ(acdbOpenObject(r, id, AcDb::kForRead), Acad::eWasOpenedForWrite) << "read while open for write";
  EXPECT_EQ(acdbOpenObject(r, id, AcDb::kForWrite), Acad::eWasOpenedForWrite) << "second write open";
  w->close();
  AcDbObject *r1 = nullptr, *r2 = nullptr;
  ASSERT_EQ(acdbOpenObject(r1, id, AcDb::kForRead), Acad::eOk);
  ASSERT_EQ(acdbOpenObject(r2, id, AcDb::kForRead), Acad::eOk) << "reads may be repeated";
  r1->close();
  r2->close();
  // A default-constructed id is null, and opening it fails with its own status rather than
  // eWasErased or eOk.
  EXPECT_EQ(acdbOpenObject(r, AcDbObjectId(), AcDb::kForRead), Acad::eNullObjectId);
}

TEST(DatabaseTest, ErasedObjectsOpenOnlyWhenAskedAndAreNotSaved) {
  TempDir dir;
  AcDbDatabase db;
  AcDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
  // The line is erased while still open for write from appendAcDbEntity, then closed; it stays
  // reachable, but only with openErased set to true.
  auto* line = new AcDbLine({0, 0, 0}, {10, 5, 0});
  AcDbObjectId lineId;
  ASSERT_EQ(ms->appendAcDbEntity(lineId, line), Acad::eOk);
  ASSERT_EQ(line->erase(), Acad::eOk);
  line->close();
  ms->close();
  AcDbObject* obj = nullptr;
  EXPECT_EQ(acdbOpenObject(obj, lineId, AcDb::kForRead), Acad::eWasErased);
  ASSERT_EQ(acdbOpenObject(obj, lineId, AcDb::kForRead, true), Acad::eOk);
  obj->close();
  ASSERT_EQ(db.saveAs(dir.file("a.dxf")), Acad::eOk);
  // The record name stands on a line of its own in the saved text, so finding no "\nLINE\n" means
  // the erased line was left out of the file.
  EXPECT_EQ(slurp(dir.file("a.dxf")).find("\nLINE\n"), std::string::npos);
}

TEST(DatabaseTest, DictionaryEntriesKeepOrderAndReportMissingKeys) {
  AcDbDatabase db;
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
  AcDbObjectId a, b, dup;
  auto* da = new AcDbDictionary();
  auto* dbb = new AcDbDictionary();
  // setAt adds each new dictionary to the database and leaves it open for write, hence the closes
  // below.
  ASSERT_EQ(nod->setAt(u"SIGN_DICT0", da, a), Acad::eOk);
  ASSERT_EQ(nod->setAt(u"SIGN_DICT1", dbb, b), Acad::eOk);
  da->close();
  dbb->close();
  auto* again = new AcDbDictionary();
  // The duplicate is refused before the database takes it, so the test still owns it and must
  // delete it.
  EXPECT_EQ(nod->setAt(u"SIGN_DICT0", again, dup), Acad::eDuplicateKey);
  delete again;
  AcDbObjectId found;
  EXPECT_EQ(nod->getAt(u"SIGN_DICT1", found), Acad::eOk);
  EXPECT_EQ(found, b);
  EXPECT_EQ(nod->getAt(u"SIGN_DICT7", found), Acad::eKeyNotFound);
  // Removing an absent name fails the same way as looking it up.
  EXPECT_EQ(nod->remove(u"SIGN_DICT7"), Acad::eKeyNotFound);
  std::vector<std::u16string> names;
  // The named-object dictionary already holds entries of its own, so only the last two names are
  // checked: new entries go after the existing ones, in the order they were set.
  for (AcDbDictionaryIterator it(*nod); !it.done(); it.next()) names.push_back(it.name());
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], u"SIGN_DICT0");
  EXPECT_EQ(names.back(), u"SIGN_DICT1");
  EXPECT_EQ(nod->remove(u"SIGN_DICT0"), Acad::eOk);
  EXPECT_FALSE(nod->has(u"SIGN_DICT0"));
  nod->close();
}

// Texts of every awkward kind must come back unit for unit after a save and a load, in a
// UTF-8 drawing and in a code-page drawing.
TEST(DatabaseTest, XrecordTextsSurviveSaveAndLoadUnitForUnit) {
  // Each case becomes a group-code 1 text. The escape lookalikes check that literal backslash-U
  // sequences are not turned into characters on reading, and the lone surrogates and noncharacters
  // check that units which are not valid Unicode still come back unchanged.
  const std::vector<std::pair<const char*, std::u16string>> cases = {
      {"empty", u""},
      {"plain", u"SIGN_DICT0"},
      {"line breaks", u"a\r\nb\nc\r"},
      {"control units", std::u16string{0x01, 0x02, 0x1F, 0x7F, u'x'}},
      {"unpaired high surrogate", std::u16string{u'a', 0xD800, u'b'}},
      {"unpaired low surrogate at end", std::u16string{u'a', 0xDC00}},
      {"surrogate pair", std::u16string{0xD83D, 0xDE00}},
      {"escape lookalike", u"\\U+0041 and \\u+00e9 and \\"},
      {"blanks at the ends", u"  inner  "},
      {"chinese", u"电子签章"},
      {"noncharacters", std::u16string{0xFFFE, 0xFFFF}},
      {"caret", u"^J^M^ "},
  };
  // AC1027 stores texts as UTF-8 and AC1015 in the drawing's code page, so every case goes through
  // both encodings.
  for (const char* release : {"AC1027", "AC1015"}) {
    TempDir dir;
    AcDbDatabase db;
    // Both the header variable and the impl's release field are set, so the header that is written
    // and the release the text conversions follow agree.
    db.header().set("$ACADVER", 1, release);
    db.impl().release = release;
    AcResBufChain chain;
    for (const auto& c : cases) chain.push_back(AcResBuf::makeText(1, c.second));
    {
      AcDbDictionary* nod = nullptr;
      ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
      auto* x = new AcDbXrecord();
      AcDbObjectId xid;
      ASSERT_EQ(nod->setAt(u"TEXTS", x, xid), Acad::eOk);
      ASSERT_EQ(x->setFromRbChain(chain), Acad::eOk);
      x->close();
      nod->close();
    }
    ASSERT_EQ(db.saveAs(dir.file("x.dxf")), Acad::eOk) << db.lastError();
    AcDbDatabase back;
    ASSERT_EQ(back.readDxfFile(dir.file("x.dxf")), Acad::eOk) << back.lastError();
    AcDbDictionary* nod = nullptr;
    ASSERT_EQ(acdbOpenObject(nod, back.namedObjectsDictionaryId(), AcDb::kForRead), Acad::eOk);
    AcDbXrecord* x = nullptr;
    AcDbObject* obj = nullptr;
    ASSERT_EQ(nod->getAt(u"TEXTS", obj, AcDb::kForRead), Acad::eOk);
    x = AcDbObjectCast<AcDbXrecord>(obj);
    ASSERT_NE(x, nullptr);
    AcResBufChain got;
    x->rbChain(got);
    // The chain must come back with the same length and order; a text that was dropped, split or
    // merged fails here before the per-case checks.
    ASSERT_EQ(got.size(), cases.size()) << release;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(got[i].restype, 1) << release << " " << cases[i].first;
      EXPECT_TRUE(got[i].text == cases[i].second) << release << " " << cases[i].first;
    }
    x->close();
    nod->close();
  }
}

TEST(DatabaseTest, LayersAddLockAndBecomeCurrent) {
  TempDir dir;
  AcDbDatabase db;
  AcDbLayerTable* table = nullptr;
  ASSERT_EQ(acdbOpenObject(table, db.layerTableId(), AcDb::kForWrite), Acad::eOk);
  auto* rec = new AcDbLayerTableRecord();
  rec->setName(u"SignImgLayer");
  AcDbObjectId layerId;
  // add leaves the new record open for write, so it can still be locked before close().
  ASSERT_EQ(table->add(layerId, rec), Acad::eOk);
  ASSERT_EQ(rec->setIsLocked(true), Acad::eOk);
  rec->close();
  auto* twin = new AcDbLayerTableRecord();
  twin->setName(u"signimglayer");
  AcDbObjectId twinId;
  // A name that differs only in case is refused, and the refused record stays the test's to
  // delete.
  EXPECT_EQ(table->add(twinId, twin), Acad::eDuplicateKey) << "names ignore case";
  delete twin;
  table->close();
  // The current layer is checked after saving, by reading it back through clayer() in a fresh
  // database.
  ASSERT_EQ(db.setClayer(layerId), Acad::eOk);
  ASSERT_EQ(db.saveAs(dir.file("l.dxf")), Acad::eOk);

  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(dir.file("l.dxf")), Acad::eOk) << back.lastError();
  AcDbLayerTableRecord* cur = nullptr;
  ASSERT_EQ(acdbOpenObject(cur, back.clayer(), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(cur->getName(), u"SignImgLayer");
  EXPECT_TRUE(cur->isLocked());
  cur->close();
  std::vector<std::u16string> names;
  AcDbLayerTable* lt = nullptr;
  ASSERT_EQ(acdbOpenObject(lt, back.layerTableId(), AcDb::kForRead), Acad::eOk);
  for (auto it = newIterator(*lt); !it->done(); it->step()) {
    AcDbLayerTableRecord* r = nullptr;
    ASSERT_EQ(acdbOpenObject(r, it->objectId(), AcDb::kForRead), Acad::eOk);
    names.push_back(r->getName());
    r->close();
  }
  lt->close();
  // Layer records come back in file order, with the default layer first.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"SignImgLayer"}));
}

TEST(DatabaseTest, HandlesAreNeverReusedAndTheSeedMovesOn) {
  TempDir dir;
  AcDbDatabase db;
  AcDbHandle before = db.handseed();
  AcDbDictionary* nod = nullptr;
  ASSERT_EQ(acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite), Acad::eOk);
  auto* d1 = new AcDbDictionary();
  AcDbObjectId id1;
  ASSERT_EQ(nod->setAt(u"A", d1, id1), Acad::eOk);
  // The first dictionary is erased and removed from the named-object dictionary before the second
  // is added, so reusing freed handles would give id2 the same handle as id1.
  ASSERT_EQ(d1->erase(), Acad::eOk);
  d1->close();
  nod->remove(u"A");
  auto* d2 = new AcDbDictionary();
  AcDbObjectId id2;
  ASSERT_EQ(nod->setAt(u"B", d2, id2), Acad::eOk);
  d2->close();
  nod->close();
  EXPECT_GE(id1.handle().value(), before.value());
  EXPECT_GT(id2.handle().value(), id1.handle().value());
  ASSERT_EQ(db.saveAs(dir.file("h.dxf")), Acad::eOk);
  AcDbDatabase back;
  ASSERT_EQ(back.readDxfFile(dir.file("h.dxf")), Acad::eOk);
  // The seed read back from $HANDSEED must lie past every handle in the file, so the reloaded
  // database cannot hand out id2's handle again.
  EXPECT_GT(back.handseed().value(), id2.handle().value());
  AcDbObjectId again;
  // Lookup without createIfNotFound succeeds only because the surviving dictionary was saved under
  // the same handle.
  EXPECT_EQ(back.getAcDbObjectId(again, false, id2.handle()), Acad::eOk);
}

TEST(DatabaseTest, ReadOnlyAndFailedSavesLeaveTheFileAlone) {
  TempDir dir;
  AcDbDatabase db;
  ASSERT_EQ(db.saveAs(dir.file("d.dxf")), Acad::eOk);
  const std::string original = slurp(dir.file("d.dxf"));
  db.setReadOnly(true);
  // save() reuses the file name set by the first saveAs; a read-only database refuses it and
  // leaves the file untouched, yet still marks the save as failed.
  EXPECT_EQ(db.save(), Acad::eDwgIsReadOnly);
  EXPECT_TRUE(db.lastSaveFailed());
  EXPECT_EQ(slurp(dir.file("d.dxf")), original);
  db.setReadOnly(false);
  // A target in a folder that does not exist fails with eFileWriteError and leaves a message in
  // lastError().
  EXPECT_EQ(db.saveAs(dir.file("missing-folder/d.dxf")), Acad::eFileWriteError);
  EXPECT_TRUE(db.lastSaveFailed());
  EXPECT_FALSE(db.lastError().empty());
  ASSERT_EQ(db.saveAs(dir.file("d.dxf")), Acad::eOk);
  EXPECT_FALSE(db.lastSaveFailed()) << "a good save clears the mark";
}

TEST(DatabaseTest, ReactorsHearOfAppendModifyAndErase) {
  struct Log : AcDbDatabaseReactor {
    std::vector<std::string> events;
    void objectAppended(const AcDbDatabase*, const AcDbObject* o) override { events.push_back("append " + std::string(o->dxfRecordName())); }
    void objectModified(const AcDbDatabase*, const AcDbObject* o) override { events.push_back("modify " + std::string(o->dxfRecordName())); }
    void objectErased(const AcDbDatabase*, const AcDbObject* o, bool e) override { events.push_back((e ? "erase " : "unerase ") + std::string(o->dxfRecordName())); }
  } log;
  AcDbDatabase db;
  db.addReactor(&log);
  AcDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
  auto* c = new AcDbCircle({1, 2, 0}, 2.5);
  AcDbObjectId cid;
  ASSERT_EQ(ms->appendAcDbEntity(cid, c), Acad::eOk);
  c->close();
  ms->close();
  AcDbCircle* w = nullptr;
  ASSERT_EQ(acdbOpenObject(w, cid, AcDb::kForWrite), Acad::eOk);
  w->setRadius(3);
  w->erase();
  w->close();
  db.removeReactor(&log);
  // The model-space record is reported modified after the circle is appended to it, and the
  // circle's own modification arrives after its erase notification, although setRadius was called
  // first.
  EXPECT_EQ(log.events, (std::vector<std::string>{"append CIRCLE", "modify BLOCK_RECORD", "erase CIRCLE", "modify CIRCLE"}));
}

}  // namespace
