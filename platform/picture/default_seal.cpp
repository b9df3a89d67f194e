/*
 * Draws the default seal by testing each pixel of a white square against a set of shapes and
 * painting the pixels that fall inside any of them pure red, with no blending. The shapes are an
 * outer ring, a thin inner ring, a star and two bars. Star supplies the star's ten corners, and
 * Inside decides for each pixel whether it lies within them.
 */
#include "platform/picture/default_seal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/bmp_codec.h"

namespace picture {
namespace {

struct Point {
  double x;
  double y;
};

// Even-odd test against a closed polygon.
bool Inside(const std::vector<Point>& polygon, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    // An edge counts when it straddles the horizontal line through y and meets it to the right of
    // x. Each such crossing flips `in`, so an odd number of crossings means inside.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// The ten corners of a five-pointed star with one point upwards.
std::vector<Point> Star(double cx, double cy, double outer) {
  const double inner = outer * 0.382;
  std::vector<Point> corners;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    // The corners step by 36 degrees starting from -pi/2, which points up because y grows
    // downward. Even steps are tips at `outer` and odd steps are notches at `inner`.
    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    corners.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  return corners;
}

}  // namespace

platform::gdi::Bitmap DrawDefaultSeal(int size) {
  size = std::max(size, 100);
  platform::gdi::Bitmap picture;
  picture.Create(size, size, platform::gdi::PixelFormat::kRgb24);
  picture.Fill({255, 255, 255, 255});
  picture.SetDpi(400, 400);
  const platform::gdi::Color red{255, 0, 0, 255};
  // At the default 400 pixels, c is 199.5 and the outer ring covers distances 172 to 188. The thin
  // ring covers 152.8 to 159.2, and the star tips reach 68 from (199.5, 191.5). The bars fill rows
  // 280-289 and 300-309 across columns 136-263.
  const double c = (size - 1) / 2.0;
  const double outer = size * 0.47;
  const double ring = size * 0.04;      // width of the outer ring
  const double inner = size * 0.39;     // the thin inner ring
  const double thin = size * 0.008;
  const std::vector<Point> star = Star(c, c - size * 0.02, size * 0.17);
  // Two bars under the star stand where a seal carries its text line.
  const double barTop = c + size * 0.2, barHeight = size * 0.025, barHalf = size * 0.16;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      const bool ink = (d <= outer && d >= outer - ring) || std::abs(d - inner) <= thin ||
                       Inside(star, x, y) ||
                       (std::abs(x - c) <= barHalf && ((y >= barTop && y < barTop + barHeight) ||
                                                      (y >= barTop + 2 * barHeight && y < barTop + 3 * barHeight)));
      if (ink) picture.SetPixel(x, y, red);
    }
  }
  return picture;
}

std::vector<std::uint8_t> DefaultSealDib() { return platform::gdi::EncodePackedDib(DrawDefaultSeal()); }

}  // namespace picture
