// A drawing's model space as plain shapes in world coordinates, ready to paint: paths made of
// lines and elliptical arcs, texts, points, filled areas and pictures. Every shape belongs to
// one model-space entity (block references and dimensions bring the shapes of their blocks),
// so marks can be laid on whole entities and layers.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/color_index.h"

namespace render {

struct Point2 {
  double x = 0, y = 0;
};

// x' = xx*x + xy*y + x0, y' = yx*x + yy*y + y0 (the layout of cairo_matrix_t).
struct Affine {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  Point2 apply(Point2 p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
  Point2 applyVector(Point2 v) const { return {xx * v.x + xy * v.y, yx * v.x + yy * v.y}; }
  // this after inner: first inner, then this.
  Affine after(const Affine& inner) const;
  static Affine Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine Rotate(double radians);
  static Affine Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  bool empty() const { return minX > maxX; }
  void add(Point2 p) {
    if (p.x < minX) minX = p.x;
    if (p.x > maxX) maxX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.y > maxY) maxY = p.y;
  }
  void add(const Box& b) {
    if (b.empty()) return;
    add(Point2{b.minX, b.minY});
    add(Point2{b.maxX, b.maxY});
  }
};

// One piece of a path: a straight line to `to`, or an elliptical arc: the points
// centre + u*cos(t) + v*sin(t) for t from `t0` to `t1` (t1 > t0 counter-clockwise in the
// ellipse's own frame), joined to the path's current point.
struct PathPiece {
  enum Kind : std::uint8_t { kMove, kLine, kArc };
  Kind kind = kLine;
  Point2 to;               // kMove, kLine
  Point2 center, u, v;     // kArc
  double t0 = 0, t1 = 0;   // kArc
};

// A picture decoded once per drawing and shared by every image that shows it.
struct Picture {
  cairo_surface_t* surface = nullptr;  // ARGB32
  int width = 0, height = 0;
  ~Picture();
};

struct Shape {
  enum Kind : std::uint8_t { kPath, kFill, kText, kPoint, kImage };
  Kind kind = kPath;
  std::uint32_t entity = 0;  // index into Scene::entities
  Rgb color;
  // kPath, kFill: pieces [first, first + count) of Scene::pieces.
  std::uint32_t first = 0, count = 0;
  // kText: the text, its frame (text units: x along the baseline, y up, one unit = the text
  // height) in world coordinates, the wanted width of a multiline text's box (0: unbounded),
  // and where the frame's origin sits on the text: horizontal 0 left, 1 centre, 2 right;
  // vertical 0 baseline, 1 bottom, 2 middle, 3 top.
  std::u16string text;
  Affine frame;
  double boxWidth = 0;
  std::uint8_t alignX = 0, alignY = 0;
  // kPoint: the position; kImage: the frame maps the picture's unit square (0,0 bottom left)
  // to world coordinates.
  Point2 at;
  std::shared_ptr<Picture> picture;
};

struct SceneEntity {
  std::uint64_t handle = 0;
  std::string layer;  // UTF-8, as the drawing names it
  std::string type;   // DXF record name
  Box box;            // of its shapes, world coordinates
};

struct Scene {
  std::vector<SceneEntity> entities;
  std::vector<Shape> shapes;
  std::vector<PathPiece> pieces;
  Box extents;  // of every shape
  bool truncated = false;  // the drawing had more shapes than a page is given; the rest is left out
  // Seal pictures: the image entities that show each seal's picture, by seal name
  // ("SIGN_DICT0").
  std::unordered_map<std::string, std::uint32_t> sealImages;

  // The entity with this handle; nullptr when model space has none.
  const SceneEntity* byHandle(std::uint64_t handle) const;
  std::uint32_t indexOf(std::uint64_t handle) const;  // entities.size() when none
  void indexHandles();

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> handles_;
};

// The bounding box of a path piece sequence (arcs by their sampled points).
Box PiecesBox(const PathPiece* pieces, std::size_t count);

}  // namespace render
