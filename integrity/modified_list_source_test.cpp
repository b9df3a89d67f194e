// The change rule reading the modified-entity list that a drawing carries.
#include "integrity/modified_list_source.h"

#include <gtest/gtest.h>

#include "host/runtime/frontend.h"
#include "host/runtime/scripted_frontend.h"
#include "integrity/testing/drawing_fixture.h"
#include "storage/records/seal_dictionary.h"

namespace integrity {
namespace {

TEST(DrawingModifiedListReader, ReadsTheListOfTheWorkingDrawing) {
  ScriptedFrontend ui;
  ScopedHostFrontend scope(ui);
  testing::TestDrawing d("", {});
  ASSERT_TRUE(d.loaded()) << d.error();
  // The reader reads the list through the storage layer, so the test drawing is made the working
  // database, and the previous one is restored at the end.
  AcDbDatabase* previous = acdbHostApplicationServices()->workingDatabase();
  acdbHostApplicationServices()->setWorkingDatabase(d.db());

  // An empty version selects the change rule; with no layers and no list, nothing is written, so
  // the text is "empty".
  EXPECT_EQ(BuildContentText(d.db(), {}, u"", DrawingModifiedListReader()), "empty") << "no list in the drawing";
  const std::u16string list = u"5,0,a:bad:65536,7,b";
  ASSERT_EQ(storage::WriteTextRecord(u"ExtraDict", &list), 0);
  // Of the five list entries, only handles 5 and 65536 reach the text, each followed by "M".
  EXPECT_EQ(BuildContentText(d.db(), {}, u"", DrawingModifiedListReader()), "5M65536M");

  acdbHostApplicationServices()->setWorkingDatabase(previous);
}

}  // namespace
}  // namespace integrity
