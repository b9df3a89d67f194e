// The class-specific queries, read from a drawing the independent writer made
// (tests/data/dxf/make_corpus.py says what each entity holds).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/hatch.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"

namespace {

// The corpus path follows SEALCAD_SOURCE_DIR, or the working directory when it is unset.
std::string corpusFile(const char* name) {
  const char* s = std::getenv("SEALCAD_SOURCE_DIR");
  return std::string(s ? s : ".") + "/tests/data/dxf/" + name;
}

// Each TEST_P runs once per corpus file; SetUp reads the drawing into a fresh database and records
// model space's entity ids in iterator order.
class EntityQueriesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.readDxfFile(corpusFile(GetParam())), Acad::eOk) << db_.lastError();
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db_.modelSpaceId(), AcDb::kForRead), Acad::eOk);
    // Only ids are kept; each test opens and closes entities itself, so no object stays open
    // between tests.
    for (auto it = newIterator(*ms); !it->done(); it->step()) ids_.push_back(it->objectId());
    ms->close();
  }
  // The first model-space entity of a run-time class, open for read (closed by the test).
  template <class T>
  T* first(const char* className) {
    for (auto id : ids_) {
      AcDbEntity* e = nullptr;
      if (acdbOpenObject(e, id, AcDb::kForRead) != Acad::eOk) continue;
      // The match is on the exact run-time class name, so a subclass does not count:
      // first<AcDbEntity>("AcDbAlignedDimension") finds only aligned dimensions. Entities that
      // fail to open are skipped, and those that don't match are closed again.
      if (e->isA()->name() == className) return dynamic_cast<T*>(e);
      e->close();
    }
    return nullptr;
  }
  AcDbDatabase db_;
  AcDbObjectIdArray ids_;
};

TEST_P(EntityQueriesTest, RunTimeClassNamesFollowTheRecords) {
  std::map<std::string, int> names;
  for (auto id : ids_) {
    AcDbEntity* e = nullptr;
    ASSERT_EQ(acdbOpenObject(e, id, AcDb::kForRead), Acad::eOk);
    // Counts per run-time class name; a class missing from the map reads as 0 when looked up
    // below.
    names[e->isA()->name()]++;
    e->close();
  }
  for (const char* expected :
       {"AcDbLine", "AcDbCircle", "AcDbArc", "AcDbEllipse", "AcDbPolyline", "AcDb2dPolyline", "AcDb3dPolyline",
        "AcDbPolyFaceMesh", "AcDbText", "AcDbMText", "AcDbPoint", "AcDbHatch", "AcDbBlockReference",
        "AcDbRotatedDimension", "AcDbAlignedDimension", "AcDbRadialDimension", "AcDbDiametricDimension", "AcDbSolid",
        "AcDbTrace", "AcDbFace", "AcDbRay", "AcDbXline", "AcDbShape", "AcDbMline", "AcDbSpline", "AcDb3dSolid",
        "AcDbBody", "AcDbRegion", "AcDbRasterImage"})
    EXPECT_GE(names[expected], 1) << expected;
  EXPECT_EQ(names["AcDbVertex"] + names["AcDb2dVertex"] + names["AcDbSequenceEnd"], 0)
      << "vertices and end markers belong to their polyline, not to model space";
  AcDbEntity* dim = first<AcDbEntity>("AcDbAlignedDimension");
  ASSERT_NE(dim, nullptr);
  // isKindOf accepts the base class AcDbDimension while isA() stays the concrete class.
  EXPECT_TRUE(dim->isKindOf(acrxFindClass("AcDbDimension")));
  EXPECT_NE(dim->isA(), acrxFindClass("AcDbDimension")) << "a concrete kind has a name of its own";
  dim->close();
}

TEST_P(EntityQueriesTest, CurvesAnswerTheirGeometry) {
  auto* line = first<AcDbLine>("AcDbLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->startPoint(), (AcGePoint3d{0, 0, 0}));
  EXPECT_EQ(line->endPoint(), (AcGePoint3d{10, 5, 0}));
  EXPECT_EQ(line->colorIndex(), 7);
  EXPECT_EQ(line->layer(), u"Walls");
  line->close();

  auto* circle = first<AcDbCircle>("AcDbCircle");
  ASSERT_NE(circle, nullptr);
  EXPECT_DOUBLE_EQ(circle->radius(), 2.5);
  EXPECT_EQ(circle->center(), (AcGePoint3d{1, 2, 0}));
  EXPECT_EQ(circle->normal(), (AcGeVector3d{0, 0, 1}));
  // Circumference 2π × 2.5 ≈ 15.70796, to five decimals.
  EXPECT_NEAR(circle->circumference(), 15.70796, 1e-5);
  EXPECT_DOUBLE_EQ(circle->diameter(), 5);
  EXPECT_EQ(circle->colorIndex(), 1);
  circle->close();

  auto* arc = first<AcDbArc>("AcDbArc");
  ASSERT_NE(arc, nullptr);
  // Angles come back in radians: 30° and 300° give a sweep of 270°, and a length of 3 × 4.712 ≈
  // 14.137 implies radius 3.
  EXPECT_NEAR(arc->startAngle(), 30 * std::numbers::pi / 180, 1e-12);
  EXPECT_NEAR(arc->endAngle(), 300 * std::numbers::pi / 180, 1e-12);
  EXPECT_NEAR(arc->totalAngle(), 270 * std::numbers::pi / 180, 1e-12);
  EXPECT_NEAR(arc->length(), 3 * 270 * std::numbers::pi / 180, 1e-12);
  EXPECT_EQ(arc->colorIndex(), 256) << "no colour of its own: by layer";
  arc->close();

  auto* ellipse = first<AcDbEllipse>("AcDbEllipse");
  ASSERT_NE(ellipse, nullptr);
  EXPECT_DOUBLE_EQ(ellipse->radiusRatio(), 0.5);
  EXPECT_EQ(ellipse->minorAxis(), (AcGeVector3d{-0.5, 2, 0}));
  ellipse->close();
}

TEST_P(EntityQueriesTest, PolylinesGiveVerticesWidthsAndCounts) {
  AcDbPolyline* withWidth = nullptr;
  AcDbPolyline* without = nullptr;
  // Ids that do not open as an AcDbPolyline are skipped. The first polyline with a constant width
  // is kept as withWidth, the next polyline of any kind as without, and every later one is closed
  // at once.
  for (auto id : ids_) {
    AcDbPolyline* p = nullptr;
    if (acdbOpenObject(p, id, AcDb::kForRead) != Acad::eOk) continue;
    double w = 0;
    if (p->getConstantWidth(w) == Acad::eOk && !withWidth) withWidth = p;
    else if (!without) without = p;
    else p->close();
  }
  ASSERT_NE(withWidth, nullptr);
  ASSERT_NE(without, nullptr);
  double w = 0;
  EXPECT_EQ(withWidth->getConstantWidth(w), Acad::eOk);
  EXPECT_DOUBLE_EQ(w, 0.25);
  // Three vertices give valid indices 0 to 2, so index 2 is the last vertex, with point (5,5) and
  // bulge -1, and index 3 gives eInvalidIndex.
  ASSERT_EQ(withWidth->numVerts(), 3u);
  AcGePoint2d pt;
  double bulge = 0;
  EXPECT_EQ(withWidth->getPointAt(2, pt), Acad::eOk);
  EXPECT_EQ(pt, (AcGePoint2d{5, 5}));
  EXPECT_EQ(withWidth->getBulgeAt(2, bulge), Acad::eOk);
  EXPECT_DOUBLE_EQ(bulge, -1);
  EXPECT_EQ(withWidth->getPointAt(3, pt), Acad::eInvalidIndex);
  EXPECT_EQ(without->getConstantWidth(w), Acad::eNotApplicable) << "per-segment widths";
  withWidth->close();
  without->close();

  auto* pl2d = first<AcDb2dPolyline>("AcDb2dPolyline");
  ASSERT_NE(pl2d, nullptr);
  std::vector<AcGePoint3d> pts;
  // Vertices are separate objects, reached through the polyline's iterator and opened by id, in
  // file order.
  for (auto it = pl2d->vertexIterator(); !it->done(); it->step()) {
    AcDbVertex* v = nullptr;
    ASSERT_EQ(acdbOpenObject(v, it->objectId(), AcDb::kForRead), Acad::eOk);
    pts.push_back(v->position());
    v->close();
  }
  pl2d->close();
  EXPECT_EQ(pts, (std::vector<AcGePoint3d>{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));

  auto* mesh = first<AcDbPolyFaceMesh>("AcDbPolyFaceMesh");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->numFaces(), 2);
  EXPECT_GE(mesh->numVertices(), 4);
  mesh->close();
}

TEST_P(EntityQueriesTest, HatchLoopsListTheirEdges) {
  auto* hatch = first<AcDbHatch>("AcDbHatch");
  ASSERT_NE(hatch, nullptr);
  // The pattern angle is stored in radians: π/4 is 45°.
  EXPECT_NEAR(hatch->patternAngle(), std::numbers::pi / 4, 1e-12);
  EXPECT_DOUBLE_EQ(hatch->patternScale(), 2);
  ASSERT_EQ(hatch->numLoops(), 2);
  int type = 0;
  std::vector<AcDbHatch::Edge> edges;
  // getLoopAt lists edges only for edge loops: loop 0 gives eNotApplicable, and loop 1 gives a
  // line, a circular arc, an elliptical arc and a spline in that order.
  EXPECT_EQ(hatch->getLoopAt(0, type, edges), Acad::eNotApplicable) << "polyline loop";
  ASSERT_EQ(hatch->getLoopAt(1, type, edges), Acad::eOk);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].type, AcDbHatch::kLine);
  EXPECT_EQ(edges[0].end, (AcGePoint2d{30, 20}));
  EXPECT_EQ(edges[1].type, AcDbHatch::kCirArc);
  EXPECT_DOUBLE_EQ(edges[1].radius, 5);
  EXPECT_EQ(edges[2].type, AcDbHatch::kEllArc);
  EXPECT_EQ(edges[2].minorAxis(), (AcGeVector2d{0, 2.5}));
  EXPECT_EQ(edges[3].type, AcDbHatch::kSpline);
  hatch->close();
}

TEST_P(EntityQueriesTest, TextsAndImagesAnswerInUnicode) {
  auto* text = first<AcDbText>("AcDbText");
  ASSERT_NE(text, nullptr);
  // Strings come back as UTF-16, so Chinese text in values and layer names compares directly with
  // u"" literals.
  EXPECT_EQ(text->textString(), u"Hello 你好");
  EXPECT_EQ(text->layer(), u"图层一");
  EXPECT_DOUBLE_EQ(text->height(), 2.5);
  EXPECT_EQ(text->alignmentPoint(), (AcGePoint3d{1, 1, 0}));
  text->close();
  auto* mtext = first<AcDbMText>("AcDbMText");
  ASSERT_NE(mtext, nullptr);
  // The backslash-P sequence is kept in the contents as written rather than turned into a newline.
  EXPECT_EQ(mtext->contents(), u"Line one\\PLine two 中文");
  mtext->close();
  auto* image = first<AcDbRasterImage>("AcDbRasterImage");
  ASSERT_NE(image, nullptr);
  AcGePoint3dArray corners;
  image->getStretchPoints(corners);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[0], (AcGePoint3d{50, 50, 0}));
  EXPECT_EQ(corners[2], (AcGePoint3d{58, 54, 0}));
  image->close();
}

INSTANTIATE_TEST_SUITE_P(Releases, EntityQueriesTest,
                         ::testing::Values("corpus_r2000.dxf", "corpus_r2007.dxf", "corpus_r2018.dxf"));

}  // namespace
