#include "render/scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/db/symbol_tables.h"
#include "render/painter.h"
#include "render/testing/scene_fixture.h"

namespace render {
namespace {

using testing::SceneFixture;

TEST(BuildScene, EachEntityLandsWhereItsGeometrySays) {
  SceneFixture f;
  ASSERT_EQ(f.read, Acad::eOk) << testing::FixturePath();
  struct Case {
    const char* type;
    const char* layer;
    Box box;
  };
  const Case cases[] = {
      {"LINE", "LINES", {0, 0, 10, 0}},
      // bulge -1: a clockwise half circle from (20, 0) to (30, 0), over its chord
      {"LWPOLYLINE", "SHAPES", {20, 0, 30, 5}},
      {"CIRCLE", "SHAPES", {45, -5, 55, 5}},
      {"ARC", "SHAPES", {70, 0, 75, 5}},
      {"ELLIPSE", "SHAPES", {80, -5, 100, 5}},
      // the block's line, base point taken off, scaled by 3 and turned a quarter
      {"INSERT", "SHAPES", {100, 100, 100, 106}},
      {"HATCH", "SHAPES", {0, -20, 10, -10}},
      // texts, roughly: two wide and three narrow characters of height 2.5 on the baseline
      // at (0, 20); two lines below (0, 40), the longer of six letters, height 2
      {"TEXT", "LINES", {0, 19.375, 10.25, 22.5}},
      {"MTEXT", "LINES", {0, 34.8, 8.4, 40.5}},
  };
  for (const Case& c : cases) {
    const SceneEntity* e = f.find(c.type, c.layer);
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_NEAR(e->box.minX, c.box.minX, 1e-6) << c.type;
    EXPECT_NEAR(e->box.minY, c.box.minY, 1e-6) << c.type;
    EXPECT_NEAR(e->box.maxX, c.box.maxX, 1e-6) << c.type;
    EXPECT_NEAR(e->box.maxY, c.box.maxY, 1e-6) << c.type;
  }
}

TEST(BuildScene, ColoursTextsAndHiddenLayers) {
  SceneFixture f;
  ASSERT_EQ(f.read, Acad::eOk);
  auto shapeOf = [&](const SceneEntity* e) -> const Shape* {
    const std::uint32_t i = static_cast<std::uint32_t>(e - f.scene.entities.data());
    for (const Shape& s : f.scene.shapes)
      if (s.entity == i) return &s;
    return nullptr;
  };
  // By layer (LINES is red), by block (the reference is yellow).
  const Shape* line = shapeOf(f.find("LINE", "LINES"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->color, (Rgb{255, 0, 0}));
  const Shape* insert = shapeOf(f.find("INSERT", "SHAPES"));
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->color, (Rgb{255, 255, 0}));

  const Shape* text = shapeOf(f.find("TEXT", "LINES"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, u"图纸 A1");
  EXPECT_NEAR(text->frame.yy, 2.5, 1e-9);  // one text unit is the text's height
  const Shape* mtext = shapeOf(f.find("MTEXT", "LINES"));
  ASSERT_NE(mtext, nullptr);
  EXPECT_EQ(mtext->text, u"first\nsecond");
  EXPECT_EQ(mtext->alignY, 3);  // attached at its top left

  const Shape* hatch = shapeOf(f.find("HATCH", "SHAPES"));
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->kind, Shape::kFill);  // a solid hatch is filled, then outlined
  ASSERT_NE(shapeOf(f.find("POINT", "LINES")), nullptr);

  // The line on the layer that is off is in the list (its handle may be named) but draws nothing.
  const SceneEntity* hidden = f.find("LINE", "HIDDEN");
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->box.empty());
  EXPECT_EQ(shapeOf(hidden), nullptr);
  EXPECT_EQ(f.scene.byHandle(hidden->handle), hidden);
  EXPECT_LT(f.scene.extents.minX, 0.5);
  EXPECT_GT(f.scene.extents.maxY, 105);
}

TEST(BuildScene, NestedBlocksStopAtTheShapeBudget) {
  AcDbDatabase db;
  const std::string path = testing::FixturePath().replace(testing::FixturePath().rfind("scene_fixture"), 13, "nested_blocks");
  ASSERT_EQ(db.readDxfFile(path), Acad::eOk) << path;
  Scene scene;
  BuildScene(db, &scene);
  EXPECT_TRUE(scene.truncated);
  EXPECT_GT(scene.shapes.size(), 1000u);
  EXPECT_LE(scene.shapes.size(), 1'000'000u);
  ASSERT_EQ(scene.entities.size(), 1u);
  EXPECT_FALSE(scene.entities[0].box.empty());

  SceneFixture small;
  ASSERT_EQ(small.read, Acad::eOk);
  EXPECT_FALSE(small.scene.truncated);
}

TEST(BuildScene, ValuesThatAreNoNumbersLeaveTheirEntityOut) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char* what;
    AcGePoint3d start, end;
  };
  const Case cases[] = {
      {"not a number", {nan, 0, 0}, {1, 1, 0}},
      {"infinite", {0, 0, 0}, {1, inf, 0}},
  };
  for (const Case& c : cases) {
    AcDbDatabase db;
    AcDbObject* object = nullptr;
    ASSERT_EQ(acdbOpenObject(object, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    auto* space = static_cast<AcDbBlockTableRecord*>(object);
    AcDbObjectId id;
    auto* good = new AcDbLine({0, 0, 0}, {10, 5, 0});
    ASSERT_EQ(space->appendAcDbEntity(id, good), Acad::eOk);
    good->close();
    auto* bad = new AcDbLine(c.start, c.end);
    ASSERT_EQ(space->appendAcDbEntity(id, bad), Acad::eOk);
    bad->close();
    object->close();
    Scene scene;
    BuildScene(db, &scene);
    ASSERT_EQ(scene.entities.size(), 2u) << c.what;
    EXPECT_EQ(scene.shapes.size(), 1u) << c.what;
    EXPECT_TRUE(scene.entities[1].box.empty()) << c.what;
    EXPECT_DOUBLE_EQ(scene.extents.maxX, 10) << c.what;
    // The page stays drawable: Cairo is not put into an error state.
    const View view = FitView(scene.extents, 200, 200, 10);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(view.width), int(view.height));
    cairo_t* cr = cairo_create(image);
    Paint(cr, scene, view, Marks{});
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << c.what;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
  }
}

}  // namespace
}  // namespace render
