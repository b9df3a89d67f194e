/*
 * Tests that a data manager drops a record only when its own document is destroyed, and that a
 * destroyed manager is no longer notified.
 */
#include "app/doc_data.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DocDataTest : public ::testing::Test {
 protected:
  // Closing every document before and after keeps the documents of one test out of the next.
  void SetUp() override { acDocManagerPtr()->closeAll(); }
  void TearDown() override { acDocManagerPtr()->closeAll(); }
};

TEST_F(DocDataTest, ARecordGoesWithItsDocumentOnly) {
  AcApDataManager<int> manager;
  AcApDocument* first = acDocManagerPtr()->newDocument();
  AcApDocument* second = acDocManagerPtr()->newDocument();
  AcApDocument* never = acDocManagerPtr()->newDocument();
  manager.docData(first) = 1;
  manager.docData(second) = 2;

  // Erasing a key that is absent leaves the map as it was.
  acDocManagerPtr()->closeDocument(never);
  EXPECT_EQ(manager.size(), 2u) << "a document that never had a record changes nothing";
  acDocManagerPtr()->closeDocument(first);
  EXPECT_EQ(manager.size(), 1u);
  EXPECT_EQ(manager.docData(second), 2) << "the other document keeps its record";
}

TEST_F(DocDataTest, ADestroyedManagerHearsNoMoreOfDocuments) {
  auto manager = std::make_unique<AcApDataManager<int>>();
  AcApDocument* doc = acDocManagerPtr()->newDocument();
  manager->docData(doc) = 7;
  // Destroying the manager runs its destructor, which removes the reactor.
  manager.reset();
  // Were the manager still registered, this notification would reach freed memory (the
  // sanitizer build reports it).
  EXPECT_EQ(acDocManagerPtr()->closeDocument(doc), Acad::eOk);
}

}  // namespace
