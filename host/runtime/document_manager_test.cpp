/*
 * Tests the document manager through its public calls. They cover several open documents with the
 * working database following the current one, nested locks, reactor notices before a document is
 * destroyed, failed opens that leave no document, opening under another file name, failed saves
 * that stay on record even when a command ignores them, and unsaved-change tracking. Each test
 * starts from the RuntimeTest fixture and writes its files under scratch().
 */
#include "host/runtime/document_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/runtime/command_processor.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/testing/runtime_fixture.h"

namespace {

class DocumentManagerTest : public RuntimeTest {};

// Records each reactor notice as text, so a test can compare the whole order of notices with one
// expectation.
class Recorder : public AcApDocManagerReactor {
 public:
  void documentCreated(AcApDocument* doc) override { events.push_back("created " + name(doc)); }
  void documentToBeDestroyed(AcApDocument* doc) override {
    // The document must still be whole while the reactor looks at it.
    events.push_back("destroying " + name(doc) + (doc->database() ? "" : " without database"));
  }
  // Narrows each UTF-16 unit to one char, which gives the expected text for the ASCII file names
  // used here.
  static std::string name(AcApDocument* doc) {
    const std::u16string n = doc->fileName();
    return std::string(n.begin(), n.end());
  }
  std::vector<std::string> events;
};

// Closing the current document hands over to the one left; closing the last leaves neither a
// current document nor a working database.
TEST_F(DocumentManagerTest, KeepsSeveralDocumentsAndTheWorkingDatabaseFollowsTheCurrentOne) {
  AcApDocManager* docs = acDocManagerPtr();
  AcApDocument* a = docs->newDocument();
  // The file name is set on the database, and the document reports it back from there below.
  a->database()->setFileName(scratch("a.dxf"));
  AcApDocument* b = docs->newDocument();
  EXPECT_EQ(docs->documentCount(), 2);
  EXPECT_EQ(docs->curDocument(), b) << "a new document becomes current";
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), b->database());

  ASSERT_EQ(docs->setCurDocument(a), Acad::eOk);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), a->database());
  const std::string path = scratch("a.dxf");
  EXPECT_EQ(std::u16string(a->fileName()), std::u16string(path.begin(), path.end()));

  ASSERT_EQ(docs->closeDocument(a), Acad::eOk);
  EXPECT_EQ(docs->curDocument(), b) << "the remaining document takes over";
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), b->database());
  ASSERT_EQ(docs->closeDocument(b), Acad::eOk);
  EXPECT_EQ(docs->curDocument(), nullptr);
  EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), nullptr);
  // A document already closed is refused rather than closed again.
  EXPECT_EQ(docs->closeDocument(b), Acad::eInvalidInput) << "closing twice";
}

// Locks count up and down: an inner read lock keeps the outer write mode, the first unlock still
// leaves the document locked, and an unlock with no lock held answers eNotApplicable.
TEST_F(DocumentManagerTest, LocksNestAndUnbalancedUnlockIsRefused) {
  AcApDocManager* docs = acDocManagerPtr();
  AcApDocument* doc = docs->newDocument();
  EXPECT_EQ(doc->myLockMode(), AcAp::kNotLocked);
  EXPECT_EQ(docs->lockDocument(doc), Acad::eOk);
  EXPECT_EQ(docs->lockDocument(doc, AcAp::kRead), Acad::eOk);
  EXPECT_EQ(doc->myLockMode(), AcAp::kWrite) << "the outer lock's mode holds";
  EXPECT_EQ(docs->unlockDocument(doc), Acad::eOk);
  EXPECT_TRUE(doc->isLocked());
  EXPECT_EQ(docs->unlockDocument(doc), Acad::eOk);
  EXPECT_FALSE(doc->isLocked());
  EXPECT_EQ(docs->unlockDocument(doc), Acad::eNotApplicable);
}

// The first notice reads "created " with nothing after it because a new document has no file name
// yet. After removeReactor, the second document's create and close are not recorded.
TEST_F(DocumentManagerTest, ReactorHearsAboutDocumentsBeforeTheyAreDestroyed) {
  Recorder recorder;
  AcApDocManager* docs = acDocManagerPtr();
  docs->addReactor(&recorder);
  AcApDocument* doc = docs->newDocument();
  doc->database()->setFileName("one.dxf");
  docs->closeDocument(doc);
  docs->removeReactor(&recorder);
  docs->closeDocument(docs->newDocument());
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"created ", "destroying one.dxf"}));
}

TEST_F(DocumentManagerTest, ReadErrorsCreateNoDocument) {
  const std::string junk = scratch("junk.dxf");
  std::ofstream(junk) << "this is not a drawing\n";
  struct Case {
    const char* label;
    std::string path;
  } cases[] = {{"missing file", scratch("missing.dxf")}, {"not DXF", junk}};
  for (const Case& c : cases) {
    // Starts non-null so that the check below proves openDocument clears the output on failure.
    AcApDocument* doc = reinterpret_cast<AcApDocument*>(1);
    std::string error;
    EXPECT_NE(acDocManagerPtr()->openDocument(c.path, false, &doc, &error), Acad::eOk) << c.label;
    EXPECT_EQ(doc, nullptr) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
    EXPECT_EQ(acDocManagerPtr()->documentCount(), 0) << c.label;
  }
}

// Opening with a second file name points saves at that name. The original's modification time must
// stay what it was after it was first written.
TEST_F(DocumentManagerTest, OpenWithAnotherFileNameNeverWritesTheOriginal) {
  AcApDocManager* docs = acDocManagerPtr();
  const std::string original = scratch("original.dxf"), copy = scratch("copy.dxf");
  AcApDocument* made = docs->newDocument();
  ASSERT_EQ(made->database()->saveAs(original), Acad::eOk);
  docs->closeDocument(made);
  const auto before = std::filesystem::last_write_time(original);

  AcApDocument* doc = nullptr;
  std::string error;
  ASSERT_EQ(docs->openDocument(original, false, &doc, &error, copy), Acad::eOk) << error;
  // Changes a header variable so that the save below has something to write.
  doc->database()->header().setInt("$IMAGEFRAME", 0);
  ASSERT_EQ(doc->database()->save(), Acad::eOk);
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(std::filesystem::last_write_time(original), before);
}

// saveFailed() stays true once any save has failed, even after a later save succeeds.
TEST_F(DocumentManagerTest, RemembersAFailedSaveEvenAfterALaterSuccess) {
  AcApDocManager* docs = acDocManagerPtr();
  AcApDocument* doc = docs->newDocument();
  std::string error;
  EXPECT_NE(docs->saveDocument(doc, scratch("no/such/folder/x.dxf"), &error), Acad::eOk);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(docs->saveDocument(doc, scratch("x.dxf"), &error), Acad::eOk);
  EXPECT_TRUE(docs->saveFailed());
}

// A module command that saves and ignores the result still leaves the failure on record.
void carelessSave() { (void)acdbHostApplicationServices()->workingDatabase()->saveAs("/nonexistent-dir/x.dxf"); }

// The command runs through the command processor, like a typed command. carelessSave drops the
// saveAs result, yet the manager still records the failure.
TEST_F(DocumentManagerTest, SaveFailureIgnoredByACommandIsRemembered) {
  acedRegCmds()->addCommand(u"RUNTIME_TEST", u"CARELESS", u"CARELESS", ACRX_CMD_MODAL, carelessSave);
  acDocManagerPtr()->newDocument();
  EXPECT_FALSE(acDocManagerPtr()->saveFailed());
  hostCommandProcessor().runCommand(u"careless");
  EXPECT_TRUE(acDocManagerPtr()->saveFailed());
}

}  // namespace

namespace {

// Tracking must be on when a document is opened or created. The untracked document at the end is
// created after tracking is switched off and never reports changes.
TEST_F(DocumentManagerTest, UnsavedChangesAreWhatASaveWouldWriteBeyondTheFile) {
  AcApDocManager* docs = acDocManagerPtr();
  docs->trackUnsavedChanges(true);
  AcApDocument* made = docs->newDocument();
  ASSERT_EQ(docs->saveDocument(made, scratch("changes.dxf"), nullptr), Acad::eOk);
  ASSERT_EQ(docs->closeDocument(made), Acad::eOk);

  AcApDocument* doc = nullptr;
  std::string error;
  ASSERT_EQ(docs->openDocument(scratch("changes.dxf"), false, &doc, &error), Acad::eOk) << error;
  EXPECT_FALSE(docs->hasUnsavedChanges(doc)) << "just opened";
  AcDbHeaderVars& header = doc->database()->header();
  // Picks a value that surely differs from the stored one: 2 becomes 0, anything else (1 when
  // unset) becomes 2.
  const long long frame = header.intValue("$IMAGEFRAME").value_or(1);
  header.setInt("$IMAGEFRAME", frame == 2 ? 0 : 2);
  EXPECT_TRUE(docs->hasUnsavedChanges(doc)) << "a header variable changed";
  // An empty path saves under the document's own file name.
  ASSERT_EQ(docs->saveDocument(doc, "", nullptr), Acad::eOk);
  EXPECT_FALSE(docs->hasUnsavedChanges(doc)) << "saved by the host";

  // Restores the old value, then saves straight through the database rather than through the
  // manager; the change count must still reset.
  header.setInt("$IMAGEFRAME", frame);
  ASSERT_EQ(doc->database()->save(), Acad::eOk);
  EXPECT_FALSE(docs->hasUnsavedChanges(doc)) << "saved by a module, straight through the database";

  AcApDocument* fresh = docs->newDocument();
  EXPECT_FALSE(docs->hasUnsavedChanges(fresh)) << "a new, empty drawing";
  EXPECT_FALSE(docs->hasUnsavedChanges(nullptr));

  AcApDocument* readOnly = nullptr;
  // The second argument opens the drawing read-only, so a change there never counts as unsaved.
  ASSERT_EQ(docs->openDocument(scratch("changes.dxf"), true, &readOnly, &error), Acad::eOk) << error;
  readOnly->database()->header().setInt("$IMAGEFRAME", 1);
  EXPECT_FALSE(docs->hasUnsavedChanges(readOnly)) << "a read-only drawing cannot be saved";

  docs->trackUnsavedChanges(false);
  AcApDocument* untracked = docs->newDocument();
  untracked->database()->header().setInt("$IMAGEFRAME", 2);
  EXPECT_FALSE(docs->hasUnsavedChanges(untracked)) << "opened while nothing was tracked";
}

}  // namespace
