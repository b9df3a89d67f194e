// Drawings of the oldest kind (R12) and raster images without the image module.
#include <gtest/gtest.h>

#include <fstream>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/db/testing/temp_dir.h"

namespace {

using cadhost::testing::TempDir;

// The text declares release AC1009 with WALLS as the current layer, defines layers 0 and WALLS,
// and holds a LINE on WALLS and a POLYLINE of two VERTEX records closed by SEQEND; the assertions
// below read exactly these values back.
const char* kR12 =
    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$CLAYER\n  8\nWALLS\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n2\n"
    "  0\nLAYER\n  2\n0\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"
    "  0\nLAYER\n  2\nWALLS\n 70\n4\n 62\n1\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n"
    "  0\nSECTION\n  2\nENTITIES\n"
    "  0\nLINE\n  8\nWALLS\n 62\n3\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n10.0\n 21\n5.0\n 31\n0.0\n"
    "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n8\n"
    "  0\nVERTEX\n  8\n0\n 10\n1.0\n 20\n2.0\n 30\n3.0\n 70\n32\n"
    "  0\nVERTEX\n  8\n0\n 10\n4.0\n 20\n5.0\n 30\n6.0\n 70\n32\n"
    "  0\nSEQEND\n  8\n0\n"
    "  0\nENDSEC\n  0\nEOF\n";

TEST(DxfReleasesTest, R12DrawingsOpenForReadingButCannotBeSaved) {
  TempDir dir;
  std::ofstream(dir.file("r12.dxf")) << kR12;
  AcDbDatabase db;
  ASSERT_EQ(db.readDxfFile(dir.file("r12.dxf")), Acad::eOk) << db.lastError();
  // The drawing loads, yet the database reports it cannot hold seals; the save below then fails
  // with eCannotHoldSeals.
  EXPECT_FALSE(db.canHoldSeals());
  EXPECT_EQ(db.release(), "AC1009");

  AcDbLayerTableRecord* layer = nullptr;
  // clayer() gives the id of the current layer named in the header, so opening it shows that the
  // header and the layer table were linked on load.
  ASSERT_EQ(acdbOpenObject(layer, db.clayer(), AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(layer->getName(), u"WALLS");
  EXPECT_TRUE(layer->isLocked());
  layer->close();

  AcDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForRead), Acad::eOk);
  std::vector<std::string> classes;
  AcDbObjectId polyId;
  // Only the LINE and the POLYLINE appear in model space; the VERTEX and SEQEND records are
  // reached through the polyline, as the class list checked after the loop shows.
  for (auto it = newIterator(*ms); !it->done(); it->step()) {
    AcDbEntity* e = nullptr;
    ASSERT_EQ(it->getEntity(e, AcDb::kForRead), Acad::eOk);
    classes.push_back(e->isA()->name());
    if (auto* line = AcDbObjectCast<AcDbLine>(e)) {
      EXPECT_EQ(line->endPoint(), (AcGePoint3d{10, 5, 0}));
      EXPECT_EQ(line->colorIndex(), 3);
    }
    // The polyline's id is kept so it can be reopened after the iterator and the block record are
    // closed.
    if (AcDbObjectCast<AcDb3dPolyline>(e)) polyId = it->objectId();
    e->close();
  }
  ms->close();
  EXPECT_EQ(classes, (std::vector<std::string>{"AcDbLine", "AcDb3dPolyline"}));
  AcDb3dPolyline* poly = nullptr;
  ASSERT_EQ(acdbOpenObject(poly, polyId, AcDb::kForRead), Acad::eOk);
  std::vector<AcGePoint3d> pts;
  // Each vertex is a separate object opened by id, and the positions come back in file order.
  for (auto it = poly->vertexIterator(); !it->done(); it->step()) {
    AcDbVertex* v = nullptr;
    ASSERT_EQ(acdbOpenObject(v, it->objectId(), AcDb::kForRead), Acad::eOk);
    pts.push_back(v->position());
    v->close();
  }
  poly->close();
  EXPECT_EQ(pts, (std::vector<AcGePoint3d>{{1, 2, 3}, {4, 5, 6}}));

  // The refused save must report failure both as its status and through lastSaveFailed().
  EXPECT_EQ(db.save(), Acad::eCannotHoldSeals);
  EXPECT_TRUE(db.lastSaveFailed());
  std::ifstream in(dir.file("r12.dxf"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "  0") << "the file is untouched";
}

TEST(DxfReleasesTest, RasterImagesNeedTheImageModule) {
  // The setting is a free function, not tied to a database, so the test turns it off again at the
  // end to leave later tests unaffected.
  acdbSetRasterModuleLoaded(false);
  AcDbDatabase db;
  AcDbObjectId dictId;
  EXPECT_EQ(AcDbRasterImageDef::createImageDictionary(&db, dictId), Acad::eImageModuleNotLoaded);
  AcDbBlockTableRecord* ms = nullptr;
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
  auto* image = new AcDbRasterImage();
  AcDbObjectId id;
  EXPECT_EQ(ms->appendAcDbEntity(id, image), Acad::eImageModuleNotLoaded);
  // The append failed, so the entity is still the test's to delete.
  delete image;
  ms->close();

  acdbSetRasterModuleLoaded(true);
  ASSERT_EQ(AcDbRasterImageDef::createImageDictionary(&db, dictId), Acad::eOk);
  AcDbObjectId again;
  ASSERT_EQ(AcDbRasterImageDef::createImageDictionary(&db, again), Acad::eOk);
  EXPECT_EQ(again, dictId) << "an existing dictionary is reused";
  EXPECT_EQ(AcDbRasterImageDef::imageDictionary(&db), dictId);

  // A new image gets its definition reactor, listed among the definition's reactors.
  AcDbDictionary* dict = nullptr;
  ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
  auto* def = new AcDbRasterImageDef();
  AcDbObjectId defId;
  ASSERT_EQ(dict->setAt(u"KEY", def, defId), Acad::eOk);
  EXPECT_EQ(def->load(), Acad::eImageFileUnreadable) << "no source file yet";
  def->close();
  dict->close();
  ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
  auto* img = new AcDbRasterImage();
  img->setImageDefId(defId);
  ASSERT_EQ(ms->appendAcDbEntity(id, img), Acad::eOk);
  // Appending with a definition id set is what gives the image a reactor id; that same id must
  // then be the only persistent reactor on the definition.
  AcDbObjectId reactor = img->reactorId();
  EXPECT_FALSE(reactor.isNull());
  img->close();
  ms->close();
  AcDbObject* d = nullptr;
  ASSERT_EQ(acdbOpenObject(d, defId, AcDb::kForRead), Acad::eOk);
  EXPECT_EQ(d->getPersistentReactors(), AcDbObjectIdArray{reactor});
  d->close();
  acdbSetRasterModuleLoaded(false);
}

}  // namespace
