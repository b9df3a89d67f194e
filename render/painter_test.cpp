/*
 * Checks Paint by painting the fixture scene into an ARGB32 image under several sets of marks and
 * counting pixels close to the marker and underlay colours. It also checks FitView's scale, margin
 * and y flip on a 200 by 100 box.
 */
#include "render/painter.h"

#include <gtest/gtest.h>

#include "render/testing/scene_fixture.h"

namespace render {
namespace {

// How many pixels of an ARGB32 image are within a few levels of `color`.
int CountNear(cairo_surface_t* image, Rgb color, int tolerance = 24) {
  // Pending drawing has to be flushed to the buffer before its bytes are read directly.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  int n = 0;
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
      // Alpha is not compared; only the three colour bytes must each lie within the tolerance.
      const unsigned char* p = data + y * stride + x * 4;  // B G R A
      if (std::abs(p[2] - color.r) <= tolerance && std::abs(p[1] - color.g) <= tolerance &&
          std::abs(p[0] - color.b) <= tolerance)
        ++n;
    }
  return n;
}

TEST(Paint, MarksFollowTheVerdicts) {
  testing::SceneFixture f;
  ASSERT_EQ(f.read, Acad::eOk);
  const SceneEntity* line = f.find("LINE", "LINES");
  const SceneEntity* circle = f.find("CIRCLE", "SHAPES");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(circle, nullptr);
  // The seal case uses the first palette colour, so the blended colour expected below can be
  // derived from it.
  const Rgb underlay = SealLayerColor(0);
  struct Case {
    const char* what;
    Marks marks;
    bool modified, added, layers;
  };
  // Each case gives the marks and whether the modified marker, the added marker and the layer
  // underlay should show. The seal names its layer in lower case against the drawing's SHAPES, so
  // it only matches because ASCII case is ignored. A handle absent from the drawing must leave no
  // marker at all.
  Case cases[] = {
      {"no marks", {}, false, false, false},
      {"a seal protecting SHAPES", {{{"SIGN_DICT0", underlay, {0, 150, 60}, {"shapes"}}}, {}}, false, false, true},
      {"the line modified", {{}, {{line->handle, ChangeKind::kModified}}}, true, false, false},
      {"the circle added", {{}, {{circle->handle, ChangeKind::kAdded}}}, false, true, false},
      {"a handle the drawing lacks", {{}, {{0xFFFFFF, ChangeKind::kModified}}}, false, false, false},
  };
  for (Case& c : cases) {
    const View view = FitView(f.scene.extents, 800, 600, 20);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(view.width), int(view.height));
    cairo_t* cr = cairo_create(image);
    Paint(cr, f.scene, view, c.marks);
    cairo_destroy(cr);
    // A colour counts as present only with more than 20 pixels within 10 levels of it.
    EXPECT_EQ(CountNear(image, kModifiedColor, 10) > 20, c.modified) << c.what;
    EXPECT_EQ(CountNear(image, kAddedColor, 10) > 20, c.added) << c.what;
    // The underlay is laid at 45 % over white.
    const Rgb light{static_cast<std::uint8_t>(255 - (255 - underlay.r) * 0.45),
                    static_cast<std::uint8_t>(255 - (255 - underlay.g) * 0.45),
                    static_cast<std::uint8_t>(255 - (255 - underlay.b) * 0.45)};
    // Blending at 45 % over white turns a channel of 0 into 255 - 255 * 0.45 = 140.25, which is
    // truncated to 140.
    EXPECT_EQ(CountNear(image, light, 8) > 20, c.layers) << c.what;
    cairo_surface_destroy(image);
  }
}

TEST(FitView, KeepsTheDrawingsShapeInsideTheMargin) {
  // The width limit binds: (1000 - 2 * 10) / 200 gives a scale of 4.9, so the height is 100 * 4.9
  // + 20 = 510, and world y = 0 lands at 510 - 10 = 500.
  const View view = FitView(Box{0, 0, 200, 100}, 1000, 1000, 10);
  EXPECT_DOUBLE_EQ(view.width, 1000);
  EXPECT_DOUBLE_EQ(view.height, 510);
  const Point2 lowLeft = view.toPage.apply({0, 0}), upRight = view.toPage.apply({200, 100});
  EXPECT_NEAR(lowLeft.x, 10, 1e-9);
  EXPECT_NEAR(lowLeft.y, 500, 1e-9);  // y down on the page
  EXPECT_NEAR(upRight.x, 990, 1e-9);
  EXPECT_NEAR(upRight.y, 10, 1e-9);
}

}  // namespace
}  // namespace render
