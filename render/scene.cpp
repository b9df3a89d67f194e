/*
 * Holds the geometry behind Scene: composing and rotating affines, releasing a Picture's surface,
 * finding entities by handle, and bounding path pieces. Handle lookups go through a private map
 * that only indexHandles fills, so they answer nothing until it has run over the finished entity
 * list. Arc boxes use the ellipse's exact extremes in x and y, not sample points.
 */
#include "render/scene.h"

#include <cmath>

namespace render {

// The result maps p to this(inner(p)). For example, Translate(5, 0).after(Scale(2, 2)) gives xx =
// 2 and x0 = 5, so it maps (1, 0) to (7, 0).
Affine Affine::after(const Affine& inner) const {
  Affine r;
  r.xx = xx * inner.xx + xy * inner.yx;
  r.yx = yx * inner.xx + yy * inner.yx;
  r.xy = xx * inner.xy + xy * inner.yy;
  r.yy = yx * inner.xy + yy * inner.yy;
  r.x0 = xx * inner.x0 + xy * inner.y0 + x0;
  r.y0 = yx * inner.x0 + yy * inner.y0 + y0;
  return r;
}

// In field order xx, yx, xy, yy, this turns counter-clockwise in a y-up frame: (1, 0) goes to
// (cos, sin).
Affine Affine::Rotate(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

Picture::~Picture() {
  if (surface != nullptr) cairo_surface_destroy(surface);
}

const SceneEntity* Scene::byHandle(std::uint64_t handle) const {
  const std::uint32_t i = indexOf(handle);
  // indexOf answers entities.size() for an unknown handle, and that fails the range test.
  return i < entities.size() ? &entities[i] : nullptr;
}

std::uint32_t Scene::indexOf(std::uint64_t handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? static_cast<std::uint32_t>(entities.size()) : it->second;
}

void Scene::indexHandles() {
  handles_.clear();
  handles_.reserve(entities.size());
  // emplace leaves an existing key alone, so when handles repeat, the first entity with that
  // handle is the one found.
  for (std::uint32_t i = 0; i < entities.size(); ++i) handles_.emplace(entities[i].handle, i);
}

Box PiecesBox(const PathPiece* pieces, std::size_t count) {
  Box box;
  for (std::size_t i = 0; i < count; ++i) {
    const PathPiece& p = pieces[i];
    // A move or line adds only its end point; its start is the previous piece's end, which is
    // already in the box.
    if (p.kind != PathPiece::kArc) {
      box.add(p.to);
      continue;
    }
    // The extremes of an ellipse along x and y, where they fall inside the arc, and its ends.
    auto at = [&](double t) {
      return Point2{p.center.x + p.u.x * std::cos(t) + p.v.x * std::sin(t),
                    p.center.y + p.u.y * std::cos(t) + p.v.y * std::sin(t)};
    };
    box.add(at(p.t0));
    box.add(at(p.t1));
    // x(t) = cx + ux cos t + vx sin t has a zero derivative where tan t = vx / ux, so the x
    // extremes lie at atan2(vx, ux) and half a turn later; the same holds for y.
    const double tx = std::atan2(p.v.x, p.u.x), ty = std::atan2(p.v.y, p.u.y);
    for (double base : {tx, tx + M_PI, ty, ty + M_PI}) {
      // Each candidate is shifted by whole turns into [t0, t0 + 2π) and is kept only if it does
      // not pass t1.
      double t = base;
      while (t < p.t0) t += 2 * M_PI;
      while (t - 2 * M_PI >= p.t0) t -= 2 * M_PI;
      if (t <= p.t1) box.add(at(t));
    }
  }
  return box;
}

}  // namespace render
