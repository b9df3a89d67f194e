// Which entities a layer collects, for the places a drawing may keep an entity's layer in.
// Collection reads the layer of an entity from its text while the entity was never queried,
// and from its tags once it was: each drawing is collected twice, and both times must give
// the layer the typed query AcDbEntity::layer() reads.
#include "integrity/entity_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/db/symbol_tables.h"
#include "host/runtime/frontend.h"
#include "host/runtime/scripted_frontend.h"
#include "integrity/testing/drawing_fixture.h"

namespace integrity {
namespace {

using testing::TestDrawing;

// A line with handle 2A made of exactly the tag lines given (between its handle and its
// points).
std::string LineWith(const std::string& tagLines) {
  return "  0\nLINE\n  5\n2A\n330\n1F\n" + tagLines + "100\nAcDbLine\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n";
}

class LayerCollectionTest : public ::testing::Test {
 protected:
  ScriptedFrontend ui;
  ScopedHostFrontend scope{ui};
};

TEST_F(LayerCollectionTest, LayerIsReadWhereverTheEntityKeepsIt) {
  struct Case {
    const char* what;
    std::string entity;
    std::u16string layer;  // the layer the entity is on
  };
  const Case cases[] = {
      {"layer right after the entity marker", LineWith("100\nAcDbEntity\n  8\nP\n"), u"P"},
      {"colour before the layer", LineWith("100\nAcDbEntity\n 62\n7\n  8\nP\n"), u"P"},
      {"an application group with a layer of its own first",
       LineWith("100\nAcDbEntity\n102\n{SEALTEST\n  8\nQ\n102\n}\n  8\nP\n"), u"P"},
      {"a layer before any marker belongs to no subclass", LineWith("  8\nP\n100\nAcDbEntity\n 62\n7\n"), u"0"},
      {"no layer at all", LineWith("100\nAcDbEntity\n 62\n7\n"), u"0"},
      {"the entity marker twice: the first one counts",
       LineWith("100\nAcDbEntity\n  8\nP\n100\nAcDbEntity\n  8\nQ\n"), u"P"},
      {"the entity marker after another marker",
       "  0\nLINE\n  5\n2A\n330\n1F\n100\nAcDbLine\n 10\n0\n 20\n0\n 30\n0\n100\nAcDbEntity\n  8\nP\n", u"P"},
      {"another marker first, with a layer tag of its own",
       "  0\nLINE\n  5\n2A\n330\n1F\n100\nAcDbLine\n  8\nQ\n 10\n0\n 20\n0\n 30\n0\n100\nAcDbEntity\n  8\nP\n", u"P"},
      {"no markers, as old drawings write them",
       "  0\nLINE\n  5\n2A\n330\n1F\n  8\nP\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n", u"P"},
      {"extended data ends the entity's own data",
       "  0\nLINE\n  5\n2A\n330\n1F\n100\nAcDbLine\n 10\n0\n 20\n0\n 30\n0\n1001\nSEALTEST\n1000\nP\n", u"0"},
      {"lower case", LineWith("100\nAcDbEntity\n  8\np\n"), u"P"},
      {"non-ASCII name", LineWith("100\nAcDbEntity\n  8\n\xE5\x9B\xBE\xE5\xB1\x82\n"), u"图层"},
      {"non-ASCII name as an escape", LineWith("100\nAcDbEntity\n  8\n\\U+56FE\xE5\xB1\x82\n"), u"图层"},
      {"a name that differs beyond ASCII case", LineWith("100\nAcDbEntity\n  8\n\xC3\xA9\n"), u"\u00E9"},
  };
  const std::vector<std::u16string> layers = {u"P", u"Q", u"0", u"图层", u"\u00C9", u"\u00E9"};
  for (const Case& c : cases) {
    // Two plain lines on P and Q first: collection decides a layer once per stored layer
    // text, so a layer read from the wrong place would take their answer.
    const std::string plain = "  0\nLINE\n  5\n2B\n330\n1F\n100\nAcDbEntity\n  8\nP\n100\nAcDbLine\n"
                              "  0\nLINE\n  5\n2C\n330\n1F\n100\nAcDbEntity\n  8\nQ\n100\nAcDbLine\n";
    TestDrawing d(plain + c.entity, {u"P", u"Q", u"图层", u"\u00C9", u"\u00E9"});
    ASSERT_TRUE(d.loaded()) << c.what << ": " << d.error();
    for (int pass = 1; pass <= 2; ++pass) {
      for (const std::u16string& layer : layers) {
        const bool plainOnIt = layer == u"P" || layer == u"Q";
        const bool expected = layer == c.layer;
        const AcDbObjectIdArray ids = CDwgDatabaseUtil::GetAllEntityIds(layer.c_str(), d.db(), false);
        const bool collected = !ids.empty() && ids.back().handle().value() == 0x2A;
        EXPECT_EQ(ids.size(), (plainOnIt ? 1u : 0u) + (expected ? 1u : 0u))
            << c.what << ", collection " << pass << ", layer " << std::string(layer.begin(), layer.end());
        EXPECT_EQ(collected, expected)
            << c.what << ", collection " << pass << ", layer " << std::string(layer.begin(), layer.end());
      }
      // The typed query agrees with what was collected.
      AcDbObjectPointer<AcDbBlockTableRecord> space(d.db()->modelSpaceId(), AcDb::kForRead);
      ASSERT_TRUE(space) << c.what;
      AcDbObjectPointer<AcDbEntity> line(space->entities.at(2), AcDb::kForRead);
      ASSERT_TRUE(line) << c.what;
      const std::u16string read = line->layer();
      EXPECT_TRUE(read == c.layer || (c.layer == u"P" && read == u"p")) << c.what << ", collection " << pass;
    }
  }
}

}  // namespace
}  // namespace integrity
