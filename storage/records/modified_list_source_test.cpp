// The change rule reading the modified-entity list that a drawing carries.
#include "storage/records/modified_list_source.h"

#include <gtest/gtest.h>

#include "host/runtime/document_manager.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/testing/storage_fixture.h"

namespace storage {
namespace {

using DrawingModifiedListReaderTest = testing::StorageTest;

TEST_F(DrawingModifiedListReaderTest, ReadsTheListOfTheWorkingDrawing) {
  // The reader takes no database and reads the working one, so that must be the fixture's drawing.
  ASSERT_EQ(acdbHostApplicationServices()->workingDatabase(), db());

  // With no "ExtraDict" record the reader answers nothing.
  EXPECT_EQ(integrity::BuildContentText(db(), {}, u"", DrawingModifiedListReader()), "empty")
      << "no list in the drawing";
  const std::u16string list = u"5,0,a:bad:65536,7,b";
  ASSERT_EQ(WriteTextRecord(u"ExtraDict", &list), 0);
  // Once the list is stored, a freshly made reader sees it, and BuildContentText decides which
  // entries count.
  EXPECT_EQ(integrity::BuildContentText(db(), {}, u"", DrawingModifiedListReader()), "5M65536M");
}

}  // namespace
}  // namespace storage
