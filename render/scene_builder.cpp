/*
 * Turns a database's model space into a Scene. run reads the layer looks, then the seal names from
 * the image dictionary, then walks each model-space entity. For each one it records a SceneEntity,
 * appends its shapes and path pieces through draw, drops the shapes that are not finite and stores
 * the shapes' box. draw dispatches on the DXF class name and recurses into blocks for references
 * and dimensions. It carries a composed Affine in a Context, together with the by-block colour and
 * the inserting layer. Layer, block and picture caches last for one build, and once all entities
 * are in, handles are indexed and extents summed.
 */
#include "render/scene_builder.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/hatch.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/db/text_codec.h"
#include "render/mtext_plain.h"

namespace render {

namespace {

// The top-level context has depth 0, and each block level adds one, so blocks nested deeper than
// 16 levels are not drawn.
constexpr int kMaxBlockDepth = 16;
// Block references inside blocks multiply: past this many shapes the rest of a drawing's
// blocks is not drawn (Scene::truncated), so that nested blocks cannot make the page endless.
constexpr std::size_t kMaxShapes = 1'000'000;
constexpr double kTwoPi = 2 * M_PI;

std::string Utf8(std::u16string_view text) { return cadhost::encodeFileText(text, true, ""); }

// The x and y axes of an entity's object coordinate system, seen from above.
struct OcsAxes {
  Point2 ax{1, 0}, ay{0, 1};
};
// Derives an object coordinate system's axes. When the unit normal is within 1/64 of world Z in x
// and y, Ax = Wy × N; otherwise Ax = Wz × N. Then Ay = N × Ax. For example, N = (0, 0, -1) gives
// Ax = (-1, 0) and Ay = (0, 1), which mirrors x.
OcsAxes AxesOf(const AcGeVector3d& n) {
  // Any normal pointing straight up, of any length, gives the plain world axes without the
  // arithmetic below.
  if (n.x == 0 && n.y == 0 && n.z > 0) return {};
  const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A zero normal falls back to the world axes instead of dividing by zero.
  if (len == 0) return {};
  const double nx = n.x / len, ny = n.y / len, nz = n.z / len;
  double ax, ay, az;
  if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {  // Wy x N
    ax = nz, ay = 0, az = -nx;
  } else {  // Wz x N
    ax = -ny, ay = nx, az = 0;
  }
  const double al = std::sqrt(ax * ax + ay * ay + az * az);
  // The cross product is not a unit vector in general; it is normalised before Ay is derived from
  // it.
  ax /= al, ay /= al, az /= al;
  // N x Ax
  const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
  // Keeping only x and y projects both axes onto the world XY plane, as seen from above.
  return {{ax, ay}, {bx, by}};
}

// What a layer contributes: its colour, whether its entities are skipped, and its name as spelled
// in the drawing.
struct LayerLook {
  Rgb color;
  bool hidden = false;
  std::string name;  // UTF-8
};

// One Context per block level; the top level uses the defaults, with the identity transform and no
// inserting layer.
struct Context {
  Affine xf;            // block coordinates to world
  Rgb byBlock;          // the colour "by block" resolves to
  const LayerLook* insertLayer = nullptr;  // for entities on layer 0 inside a block
  int depth = 0;
};

// Used once per scene: it appends to scene_ and fills its caches as it goes.
class Builder {
 public:
  Builder(AcDbDatabase& db, Scene& scene) : db_(db), scene_(scene) {}

  // Layers must be read before any entity, because layerOf looks them up. Seal names must be read
  // before drawImage needs them.
  void run() {
    readLayers();
    readSealPictures();
    AcDbObject* object = nullptr;
    // When model space cannot be opened, the scene stays empty.
    if (acdbOpenObject(object, db_.modelSpaceId(), AcDb::kForRead) != Acad::eOk) return;
    auto* space = static_cast<AcDbBlockTableRecord*>(object);
    // The id list is copied so that model space can be closed before its entities are opened one
    // by one.
    const AcDbObjectIdArray ids = space->entities;
    object->close();
    scene_.entities.reserve(ids.size());
    // Entity indices follow model-space order.
    for (const AcDbObjectId& id : ids) topLevel(id);
    // Indexing has to wait until every SceneEntity is pushed, because the map stores indices into
    // the vector.
    scene_.indexHandles();
    for (const SceneEntity& e : scene_.entities) scene_.extents.add(e.box);
  }

 private:
  void readLayers() {
    AcDbObject* object = nullptr;
    if (acdbOpenObject(object, db_.layerTableId(), AcDb::kForRead) != Acad::eOk) return;
    const AcDbObjectIdArray ids = static_cast<AcDbSymbolTable*>(object)->recordIds();
    object->close();
    for (const AcDbObjectId& id : ids) {
      AcDbObject* rec = nullptr;
      if (acdbOpenObject(rec, id, AcDb::kForRead) != Acad::eOk) continue;
      const cadhost::TagView view = rec->view();
      LayerLook look;
      look.name = Utf8(static_cast<AcDbSymbolTableRecord*>(rec)->getName());
      // Group 62 is the colour index and group 70 the flags; a missing colour counts as 7.
      const long long color = view.integer("", 62).value_or(7);
      const long long flags = view.integer("", 70).value_or(0);
      // A negative colour index or flag bit 1 hides every entity on the layer.
      look.hidden = color < 0 || (flags & 1) != 0;
      // The absolute value keeps a hidden layer's colour usable.
      look.color = IndexColor(static_cast<int>(std::llabs(color)));
      // A true colour in group 420, when present, overrides the index colour.
      if (std::optional<long long> rgb = view.integer("", 420)) look.color = TrueColor(*rgb);
      rec->close();
      std::string key = look.name;
      // Only ASCII letters are upper-cased; other bytes are kept as they are, so names differing
      // in non-ASCII case stay distinct.
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // When two records map to the same key, the later one replaces the earlier.
      layers_[key] = std::move(look);
    }
  }

  // Answers the look of an entity's layer, cached by the entity's raw layer text, which counts as
  // "0" when absent. A layer missing from the table gets a default, visible look under its own
  // name, and is added to layers_ so later entities share it. std::map nodes stay in place when
  // others are inserted, so the cached pointers stay valid.
  const LayerLook& layerOf(const AcDbEntity& entity) {
    const std::optional<std::string_view> raw = entity.layerText();
    const std::string rawKey(raw.value_or("0"));
    auto cached = layerByRaw_.find(rawKey);
    if (cached != layerByRaw_.end()) return *cached->second;
    std::string key = Utf8(entity.layer());
    // The original spelling is kept for SceneEntity::layer; only the key is upper-cased.
    const std::string name = key;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = layers_.find(key);
    if (it == layers_.end()) {
      LayerLook look;
      look.name = name;
      it = layers_.emplace(key, std::move(look)).first;
    }
    layerByRaw_[rawKey] = &it->second;
    return it->second;
  }

  // Maps image definitions to seal names. An entry named like "SIGN_DICT0_XRECImgKey" maps its
  // definition's handle to "SIGN_DICT0".
  void readSealPictures() {
    const AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(&db_);
    if (dictId.isNull()) return;
    AcDbObject* object = nullptr;
    if (acdbOpenObject(object, dictId, AcDb::kForRead) != Acad::eOk) return;
    static constexpr std::u16string_view kSuffix = u"_XRECImgKey";
    for (AcDbDictionaryIterator it(*static_cast<AcDbDictionary*>(object)); !it.done(); it.next()) {
      const std::u16string& name = it.name();
      // The name must be longer than the suffix, so an entry named exactly by the suffix, which
      // would give an empty seal name, is skipped.
      if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        continue;
      AcDbObject* def = nullptr;
      if (acdbOpenObject(def, it.objectId(), AcDb::kForRead) != Acad::eOk) continue;
      sealOfDef_[def->handle().value()] = Utf8(name.substr(0, name.size() - kSuffix.size()));
      def->close();
    }
    object->close();
  }

  // Every model-space entity that opens gets a SceneEntity, even when its layer is hidden or it
  // yields no shapes. Its box is then left empty, and adding an empty box to the extents changes
  // nothing.
  void topLevel(const AcDbObjectId& id) {
    AcDbObject* object = nullptr;
    if (acdbOpenObject(object, id, AcDb::kForRead) != Acad::eOk) return;
    auto* entity = static_cast<AcDbEntity*>(object);
    const LayerLook& layer = layerOf(*entity);
    SceneEntity info;
    info.handle = object->handle().value();
    info.layer = layer.name;
    if (const AcRxClass* cls = object->isA()) info.type = cls->dxfName();
    // current_ is set before drawing, so every shape added below, including those from nested
    // blocks and attributes, carries this top-level entity's index.
    current_ = static_cast<std::uint32_t>(scene_.entities.size());
    scene_.entities.push_back(std::move(info));
    firstShape_ = scene_.shapes.size();
    if (!layer.hidden) {
      Context top;
      draw(*entity, top);
    }
    object->close();
    // Shapes that are not finite are dropped before the box is taken, so they cannot spoil the
    // entity's box or the scene's extents.
    dropUnfinite(firstShape_);
    Box box;
    for (std::size_t i = firstShape_; i < scene_.shapes.size(); ++i) box.add(shapeBox(scene_.shapes[i]));
    scene_.entities[current_].box = box;
  }

  // Answers a world-space box for one shape. Paths and fills use their pieces' exact box; points
  // and images use their positions or frame corners; texts use an estimate in text units that is
  // mapped through the frame.
  Box shapeBox(const Shape& s) const {
    Box box;
    switch (s.kind) {
      case Shape::kPath:
      case Shape::kFill:
        return PiecesBox(scene_.pieces.data() + s.first, s.count);
      case Shape::kPoint:
        box.add(s.at);
        return box;
      case Shape::kText: {
        // A rough box: the longest line at about 0.7 of the height per Latin letter and a
        // full height per wider character, lines 1.6 heights apart.
        double longest = 0, width = 0;
        int lines = 1;
        for (char16_t c : s.text) {
          if (c == u'\n') {
            ++lines;
            width = 0;
            continue;
          }
          // Characters below U+2E80 count 0.7 of the height; characters from there up count a full
          // height.
          width += c < 0x2E80 ? 0.7 : 1.0;
          longest = std::max(longest, width);
        }
        // boxWidth only narrows the estimate, never widens it.
        const double w = s.boxWidth > 0 ? std::min(s.boxWidth, longest) : longest;
        // For example, "AB\nC" gives a longest line of 1.4 and two lines, so h = 1 + 1.6 = 2.6.
        const double h = 1 + (lines - 1) * 1.6;
        const double x0 = s.alignX == 0 ? 0 : s.alignX == 1 ? -w / 2 : -w;
        // Top puts the whole block below the origin, middle centres it, and bottom puts it above.
        // Baseline puts the first baseline at 0, with the further lines and a 0.25 descent below
        // it: for two lines, y0 = -1.85, and the box reaches -1.85 + 2.6 + 0.25 = 1.0.
        const double y0 = s.alignY == 3 ? -h : s.alignY == 2 ? -h / 2 : s.alignY == 1 ? 0 : -(lines - 1) * 1.6 - 0.25;
        for (Point2 p : {Point2{x0, y0}, Point2{x0 + w, y0}, Point2{x0, y0 + h + 0.25}, Point2{x0 + w, y0 + h + 0.25}})
          box.add(s.frame.apply(p));
        return box;
      }
      case Shape::kImage:
        // Images map the unit square, so its four corners bound the picture.
        for (Point2 p : {Point2{0, 0}, Point2{1, 0}, Point2{0, 1}, Point2{1, 1}}) box.add(s.frame.apply(p));
        return box;
    }
    return box;
  }

  // Resolves an entity's colour in this order: a true colour in the AcDbEntity subclass; index 0,
  // which gives the context's by-block colour; index 256 or any index outside 0 to 256, which
  // gives the layer's colour, with entities on layer "0" inside a block taking the inserting
  // layer's colour; and otherwise the index colour. At the top level, by-block gives the Context's
  // default Rgb.
  Rgb colorOf(const AcDbEntity& entity, const Context& ctx, const LayerLook& layer) {
    const cadhost::TagView view = entity.view();
    if (std::optional<long long> rgb = view.integer("AcDbEntity", 420)) return TrueColor(*rgb);
    const int index = entity.colorIndex();
    if (index == 0) return ctx.byBlock;
    if (index == 256 || index < 0 || index > 256) {
      if (ctx.insertLayer != nullptr && layer.name == "0") return ctx.insertLayer->color;
      return layer.color;
    }
    return IndexColor(index);
  }

  // --- shapes -----------------------------------------------------------------------------

  Shape& newShape(Shape::Kind kind, Rgb color) {
    // The reference stays valid only until the next shape is added, since emplace_back may move
    // the vector.
    Shape& s = scene_.shapes.emplace_back();
    s.kind = kind;
    s.entity = current_;
    s.color = color;
    // Recording where the pieces start lets closeShape count the pieces added since.
    s.first = static_cast<std::uint32_t>(scene_.pieces.size());
    return s;
  }
  void closeShape() {
    // closeShape works on the last shape, so no other shape may be started between a newShape and
    // its closeShape. Point and text shapes skip it and keep a count of 0.
    Shape& s = scene_.shapes.back();
    s.count = static_cast<std::uint32_t>(scene_.pieces.size()) - s.first;
  }
  // Shapes with a value that is no finite number (a damaged or hostile drawing) are left out:
  // they have no place on the page, and Cairo would stop drawing at them.
  static bool Finite(const Affine& a) {
    return std::isfinite(a.xx) && std::isfinite(a.yx) && std::isfinite(a.xy) && std::isfinite(a.yy) &&
           std::isfinite(a.x0) && std::isfinite(a.y0);
  }
  static bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
  bool finite(const Shape& s) const {
    switch (s.kind) {
      case Shape::kText:
      case Shape::kImage:
        // The text string itself is not checked; only the numbers that place it are.
        return Finite(s.frame) && std::isfinite(s.boxWidth);
      case Shape::kPoint:
        return Finite(s.at);
      case Shape::kPath:
      case Shape::kFill:
        // Every field of a piece is tested, so a line piece with its unused fields left at zero
        // passes.
        for (std::uint32_t i = s.first; i < s.first + s.count; ++i) {
          const PathPiece& p = scene_.pieces[i];
          if (!Finite(p.to) || !Finite(p.center) || !Finite(p.u) || !Finite(p.v) || !std::isfinite(p.t0) ||
              !std::isfinite(p.t1))
            return false;
        }
        return true;
    }
    return true;
  }
  // Drops the shapes from `first` on that are not finite.
  void dropUnfinite(std::size_t first) {
    // A stable compaction: kept shapes keep their order. Only shapes move; pieces stay where they
    // are, because shapes refer to them by offset.
    std::size_t kept = first;
    for (std::size_t i = first; i < scene_.shapes.size(); ++i)
      if (finite(scene_.shapes[i])) {
        if (kept != i) scene_.shapes[kept] = std::move(scene_.shapes[i]);
        ++kept;
      }
    scene_.shapes.resize(kept);
  }
  void moveTo(Point2 p) { scene_.pieces.push_back({PathPiece::kMove, p, {}, {}, {}, 0, 0}); }
  void lineTo(Point2 p) { scene_.pieces.push_back({PathPiece::kLine, p, {}, {}, {}, 0, 0}); }
  void arc(Point2 c, Point2 u, Point2 v, double t0, double t1) {
    scene_.pieces.push_back({PathPiece::kArc, {}, c, u, v, t0, t1});
  }
  // An arc in block coordinates, taken to world coordinates.
  void arcIn(const Affine& xf, Point2 c, Point2 u, Point2 v, double t0, double t1, bool move) {
    // The centre takes the full transform, but the axis vectors take only its linear part, so a
    // translation does not shift them.
    const Point2 cw = xf.apply(c), uw = xf.applyVector(u), vw = xf.applyVector(v);
    // With move set, a new subpath starts at the arc's first point. Without it, the arc joins
    // whatever point the path is at, as bulgeTo relies on.
    if (move) moveTo({cw.x + uw.x * std::cos(t0) + vw.x * std::sin(t0), cw.y + uw.y * std::cos(t0) + vw.y * std::sin(t0)});
    arc(cw, uw, vw, t0, t1);
  }
  // The segment from a to b (block coordinates) with a bulge; the path is at a already.
  void bulgeTo(const Affine& xf, Point2 a, Point2 b, double bulge) {
    // The bulge is tan(sweep / 4), and its sign gives the direction. For example, (0,0) to (2,0)
    // with bulge 1 gives offset 0, centre (1,0), radius 1, sweep π and a0 = π, so the arc runs
    // from π to 2π through (1,-1) and ends at (2,0).
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    // A zero bulge or a zero-length chord cannot define a circle, so it becomes a straight
    // segment.
    if (std::fabs(bulge) < 1e-12 || len == 0) {
      lineTo(xf.apply(b));
      return;
    }
    // The centre sits on the chord's perpendicular at len * (1 - b²) / (4b) from its midpoint; the
    // vector (-dy, dx) already has length len.
    const double offset = (1 - bulge * bulge) / (4 * bulge);
    const Point2 c{a.x + dx / 2 - dy * offset, a.y + dy / 2 + dx * offset};
    const double r = len * (1 + bulge * bulge) / (4 * std::fabs(bulge));
    const double sweep = 4 * std::atan(std::fabs(bulge));
    const double a0 = std::atan2(a.y - c.y, a.x - c.x);
    if (bulge > 0) {
      arcIn(xf, c, {r, 0}, {0, r}, a0, a0 + sweep, false);
    } else {
      // For a clockwise bulge, v is mirrored and the start angle is negated, so t still rises from
      // t0 to t1 while the points move clockwise from a.
      arcIn(xf, c, {r, 0}, {0, -r}, -a0, -a0 + sweep, false);
    }
  }

  // --- entities ---------------------------------------------------------------------------

  void draw(const AcDbEntity& entity, const Context& ctx) {
    // The cap is checked before each entity, including block children, so the last entity drawn
    // may take the count past it.
    if (scene_.shapes.size() >= kMaxShapes) {
      scene_.truncated = true;
      return;
    }
    const AcRxClass* cls = entity.isA();
    if (cls == nullptr) return;
    const std::string& type = cls->dxfName();
    // The layer is checked again here, so block children on a hidden layer are skipped even when
    // the reference's own layer is visible.
    const LayerLook& layer = layerOf(entity);
    if (layer.hidden) return;
    const Rgb color = colorOf(entity, ctx, layer);
    const Affine& xf = ctx.xf;
    // Any class name not matched below adds no shapes.
    if (type == "LINE") {
      const AcDbLine::Values v = static_cast<const AcDbLine&>(entity).values();
      // Only x and y of the end points are used; z is dropped.
      const AcGePoint3d a = v.start.value(), b = v.end.value();
      newShape(Shape::kPath, color);
      moveTo(xf.apply({a.x, a.y}));
      lineTo(xf.apply({b.x, b.y}));
      closeShape();
    } else if (type == "LWPOLYLINE") {
      drawLwPolyline(static_cast<const AcDbPolyline&>(entity), xf, color);
    } else if (type == "POLYLINE") {
      drawOldPolyline(static_cast<const AcDbOldPolylineBase&>(entity), xf, color);
    } else if (type == "CIRCLE") {
      const auto& circle = static_cast<const AcDbCircle&>(entity);
      drawRound(circle.center(), circle.radius(), circle.normal(), 0, kTwoPi, xf, color);
    } else if (type == "ARC") {
      // An arc is its own class, not a kind of circle.
      const auto& arc = static_cast<const AcDbArc&>(entity);
      // The end angle is the start angle plus the total angle, so t1 >= t0 as the arc direction
      // needs.
      drawRound(arc.center(), arc.radius(), arc.normal(), arc.startAngle(), arc.startAngle() + arc.totalAngle(), xf,
                color);
    } else if (type == "ELLIPSE") {
      const auto& e = static_cast<const AcDbEllipse&>(entity);
      const cadhost::TagView view = e.view();
      const AcGePoint3d c = e.center();
      const AcGeVector3d major = e.majorAxis(), minor = e.minorAxis();
      // Groups 41 and 42 are the start and end parameters, defaulting to a full turn. The end is
      // raised by whole turns until it exceeds the start, so 0 to 0 becomes 0 to 2π.
      double t0 = view.real("AcDbEllipse", 41).value_or(0), t1 = view.real("AcDbEllipse", 42).value_or(kTwoPi);
      while (t1 <= t0) t1 += kTwoPi;
      newShape(Shape::kPath, color);
      arcIn(xf, {c.x, c.y}, {major.x, major.y}, {minor.x, minor.y}, t0, t1, true);
      closeShape();
    } else if (type == "TEXT" || type == "ATTRIB") {
      drawText(static_cast<const AcDbText&>(entity), xf, color);
    } else if (type == "MTEXT") {
      drawMText(static_cast<const AcDbMText&>(entity), xf, color);
    } else if (type == "INSERT") {
      drawInsert(static_cast<const AcDbBlockReference&>(entity), ctx, layer, color);
    } else if (type == "DIMENSION") {
      // A dimension draws the block named in group 2 under the current transform, with no base
      // point taken off.
      if (std::optional<std::string_view> name = entity.view().text("", 2))
        drawBlock(*name, ctx, xf, layer, color);
    } else if (type == "HATCH") {
      drawHatch(static_cast<const AcDbHatch&>(entity), xf, color);
    } else if (type == "POINT") {
      const AcGePoint3d p = static_cast<const AcDbPoint&>(entity).position();
      Shape& s = newShape(Shape::kPoint, color);
      s.at = xf.apply({p.x, p.y});
    } else if (type == "SOLID" || type == "TRACE" || type == "3DFACE") {
      // Solids and traces become fills; 3DFACE becomes an outline.
      drawCorners(entity, xf, color, type != "3DFACE");
    } else if (type == "SPLINE") {
      drawSpline(entity, xf, color);
    } else if (type == "LEADER") {
      drawVertexList(entity, "AcDbLeader", xf, color);
    } else if (type == "IMAGE") {
      drawImage(static_cast<const AcDbRasterImage&>(entity), xf, color);
    }
  }

  // A circle or an arc: centre, radius and extrusion in object coordinates, angles t0 to t1.
  void drawRound(const AcGePoint3d& c, double r, const AcGeVector3d& normal, double t0, double t1, const Affine& xf,
                 Rgb color) {
    // The radius scales both object axes. With the normal (0, 0, -1), the x axis flips, so the arc
    // is mirrored.
    const OcsAxes axes = AxesOf(normal);
    newShape(Shape::kPath, color);
    arcIn(xf, {c.x, c.y}, {axes.ax.x * r, axes.ax.y * r}, {axes.ay.x * r, axes.ay.y * r}, t0, t1, true);
    closeShape();
  }

  // Vertices are in the object frame of the normal in group 210, defaulting to +Z. Each vertex's
  // bulge shapes the segment to the next one. With n vertices, an open polyline has n - 1
  // segments, and a closed one adds a last segment back to vertex 0 through the modulo. A single
  // vertex gives a path with only a move.
  void drawLwPolyline(const AcDbPolyline& pl, const Affine& xf, Rgb color) {
    const std::vector<AcDbPolyline::Vertex> vs = pl.vertices();
    if (vs.empty()) return;
    const std::optional<AcGePoint3d> normal = pl.view().point("AcDbPolyline", 210);
    const OcsAxes axes = AxesOf(normal ? AcGeVector3d{normal->x, normal->y, normal->z} : AcGeVector3d{0, 0, 1});
    // The affine's columns are the object axes, so object (1, 0) maps to ax before xf is applied.
    const Affine full = xf.after(Affine{axes.ax.x, axes.ax.y, axes.ay.x, axes.ay.y, 0, 0});
    newShape(Shape::kPath, color);
    moveTo(full.apply({vs[0].pt.x, vs[0].pt.y}));
    const bool closed = pl.isClosed();
    const std::size_t n = vs.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
      const AcDbPolyline::Vertex& a = vs[i];
      const AcDbPolyline::Vertex& b = vs[(i + 1) % n];
      bulgeTo(full, {a.pt.x, a.pt.y}, {b.pt.x, b.pt.y}, a.bulge);
    }
    closeShape();
  }

  void drawOldPolyline(const AcDbOldPolylineBase& pl, const Affine& xf, Rgb color) {
    // Group 70 holds the polyline flags: bit 1 closes it, and 16 or 64 marks the meshes skipped
    // below.
    const long long flags = pl.view().integer("", 70).value_or(0);
    if (flags & (16 | 64)) return;  // meshes
    std::vector<std::pair<Point2, double>> vs;
    for (auto it = pl.vertexIterator(); !it->done(); it->step()) {
      AcDbObject* object = nullptr;
      // Vertices that fail to open are skipped. A vertex without group 10 sits at the origin, and
      // one without group 42 has no bulge.
      if (acdbOpenObject(object, it->objectId(), AcDb::kForRead) != Acad::eOk) continue;
      const cadhost::TagView view = object->view();
      const AcGePoint3d p = view.point("", 10).value_or(AcGePoint3d{});
      vs.push_back({{p.x, p.y}, view.real("", 42).value_or(0)});
      object->close();
    }
    if (vs.empty()) return;
    newShape(Shape::kPath, color);
    moveTo(xf.apply(vs[0].first));
    const bool closed = (flags & 1) != 0;
    const std::size_t n = vs.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
      bulgeTo(xf, vs[i].first, vs[(i + 1) % n].first, vs[i].second);
    closeShape();
  }

  void drawText(const AcDbText& text, const Affine& xf, Rgb color) {
    const cadhost::TagView view = text.view();
    const int h = static_cast<int>(view.integer("", 72).value_or(0));
    const int v = static_cast<int>(view.integer("", 73).value_or(0));
    // Groups 72 and 73 are the horizontal and vertical justification. Only left-baseline text, and
    // the h values 3 and 5 with v = 0, keep the insertion point; every other combination uses the
    // alignment point.
    const bool aligned = (h != 0 && h != 3 && h != 5) || v != 0;
    const AcGePoint3d at = aligned ? text.alignmentPoint() : text.position();
    // A zero or negative height falls back to 1, so the frame never collapses.
    const double height = text.height() > 0 ? text.height() : 1;
    Shape& s = newShape(Shape::kText, color);
    s.text = text.textString();
    // h = 1 and h = 4 centre the text, h = 2 right-aligns it, and the rest stay left. h = 4 also
    // forces the vertical middle; otherwise v is clamped to 0..3.
    s.alignX = static_cast<std::uint8_t>(!aligned ? 0 : h == 4 ? 1 : h == 1 ? 1 : h == 2 ? 2 : 0);
    s.alignY = static_cast<std::uint8_t>(!aligned ? 0 : h == 4 ? 2 : std::clamp(v, 0, 3));
    // A text-unit point is scaled by the height (x also by the width factor), then rotated, then
    // moved to the anchor, then taken through xf. For example, height 2.5, width factor 0.8, no
    // rotation and anchor (10, 5) map (1, 1) to (12, 7.5).
    s.frame = xf.after(Affine::Translate(at.x, at.y))
                  .after(Affine::Rotate(text.rotation()))
                  .after(Affine::Scale(height * text.widthFactor(), height));
  }

  void drawMText(const AcDbMText& text, const Affine& xf, Rgb color) {
    const AcGePoint3d at = text.location();
    const AcGeVector3d dir = text.direction();
    const double len = std::hypot(dir.x, dir.y);
    // A zero direction vector counts as angle 0.
    const double angle = len > 0 ? std::atan2(dir.y, dir.x) : 0;
    const double height = text.textHeight() > 0 ? text.textHeight() : 1;
    // Group 71 is the attachment point, 1 to 9 row by row from the top left, defaulting to 1. For
    // example, 5 gives alignX 1 and row 1, which is the middle.
    const int attach = static_cast<int>(text.view().integer("AcDbMText", 71).value_or(1));
    Shape& s = newShape(Shape::kText, color);
    s.text = MTextPlain(text.contents());
    s.alignX = static_cast<std::uint8_t>((std::clamp(attach, 1, 9) - 1) % 3);
    const int row = (std::clamp(attach, 1, 9) - 1) / 3;
    s.alignY = static_cast<std::uint8_t>(row == 0 ? 3 : row == 1 ? 2 : 1);
    // The box width is stored in text units: a width of 50 at height 2.5 gives 20, and 0 means
    // unbounded.
    s.boxWidth = text.width() > 0 ? text.width() / height : 0;
    s.frame = xf.after(Affine::Translate(at.x, at.y)).after(Affine::Rotate(angle)).after(Affine::Scale(height, height));
  }

  // A block point is shifted by minus the base point, scaled by groups 41 and 42, rotated, mapped
  // through the object axes, moved to the position and taken through the parent transform. For
  // example, base (1, 0), scale 2, no rotation and position (10, 10) take block point (2, 0) to
  // (12, 10).
  void drawInsert(const AcDbBlockReference& ref, const Context& ctx, const LayerLook& layer, Rgb color) {
    const cadhost::TagView view = ref.view();
    const std::optional<std::string_view> name = view.text("AcDbBlockReference", 2);
    const AcGePoint3d at = ref.position();
    const OcsAxes axes = AxesOf(ref.normal());
    const double sx = view.real("AcDbBlockReference", 41).value_or(1);
    const double sy = view.real("AcDbBlockReference", 42).value_or(1);
    const Affine placed = ctx.xf.after(Affine::Translate(at.x, at.y))
                              .after(Affine{axes.ax.x, axes.ax.y, axes.ay.x, axes.ay.y, 0, 0})
                              .after(Affine::Rotate(ref.rotation()))
                              .after(Affine::Scale(sx, sy));
    if (name) drawBlock(*name, ctx, placed, layer, color, true);
    // Attributes are drawn with the reference's own context, not the block's, so their positions
    // are not mapped through the block transform. Only ATTRIB sub-entities are drawn.
    for (const AcDbObjectId& id : ref.subEntities) {
      AcDbObject* object = nullptr;
      if (acdbOpenObject(object, id, AcDb::kForRead) != Acad::eOk) continue;
      const AcRxClass* cls = object->isA();
      if (cls != nullptr && cls->dxfName() == "ATTRIB") draw(*static_cast<AcDbEntity*>(object), ctx);
      object->close();
    }
  }

  // The entities of block `name`, placed by `placed` (block coordinates, before the base
  // point is taken off, to world).
  void drawBlock(std::string_view name, const Context& ctx, const Affine& placed, const LayerLook& layer, Rgb color,
                 bool basePoint = false) {
    // Recursion stops at the depth cap, and also when a block is already being drawn further up,
    // as in A inside A or A inside B inside A.
    if (ctx.depth >= kMaxBlockDepth) return;
    const std::string key(name);
    if (!drawing_.insert(key).second) return;  // a block that shows itself
    const BlockContents& block = contentsOf(key);
    if (!block.ids.empty()) {
      // Only references take off the block's base point; dimensions pass false.
      const Point2 base = basePoint ? block.base : Point2{};
      Context inner;
      inner.xf = placed.after(Affine::Translate(-base.x, -base.y));
      // Children drawn by block take the reference's resolved colour, and children on layer 0 take
      // the reference's layer colour.
      inner.byBlock = color;
      inner.insertLayer = &layer;
      inner.depth = ctx.depth + 1;
      for (const AcDbObjectId& id : block.ids) {
        // Once the shape cap is hit, the remaining children are not even opened.
        if (scene_.truncated) break;
        AcDbObject* child = nullptr;
        if (acdbOpenObject(child, id, AcDb::kForRead) != Acad::eOk) continue;
        const AcRxClass* cls = child->isA();
        // Attribute definitions inside a block are not drawn; the reference's ATTRIB sub-entities
        // show the values instead.
        if (cls != nullptr && cls->dxfName() != "ATTDEF") draw(*static_cast<AcDbEntity*>(child), inner);
        child->close();
      }
    }
    // The name is released afterwards, so sibling references may draw the same block again.
    drawing_.erase(key);
  }

  struct BlockContents {
    AcDbObjectIdArray ids;
    Point2 base;
  };
  // The entities and base point of block `name`, looked up once per drawing.
  const BlockContents& contentsOf(const std::string& name) {
    auto cached = blocks_.find(name);
    if (cached != blocks_.end()) return cached->second;
    BlockContents& contents = blocks_[name];
    AcDbObjectId blockId;
    AcDbObject* table = nullptr;
    if (acdbOpenObject(table, db_.blockTableId(), AcDb::kForRead) == Acad::eOk) {
      // The UTF-8 name is encoded back to the host's text for the table lookup. If the lookup
      // fails, blockId stays null.
      static_cast<AcDbSymbolTable*>(table)->getAt(cadhost::decodeFileText(name, true, ""), blockId);
      table->close();
    }
    AcDbObject* object = nullptr;
    if (blockId.isNull() || acdbOpenObject(object, blockId, AcDb::kForRead) != Acad::eOk) return contents;
    auto* block = static_cast<AcDbBlockTableRecord*>(object);
    contents.ids = block->entities;
    AcDbObject* begin = nullptr;
    // The base point is group 10 of the block's begin record; without it, the base is the origin.
    if (!block->blockBegin.isNull() && acdbOpenObject(begin, block->blockBegin, AcDb::kForRead) == Acad::eOk) {
      const AcGePoint3d b = begin->view().point("", 10).value_or(AcGePoint3d{});
      contents.base = {b.x, b.y};
      begin->close();
    }
    object->close();
    return contents;
  }

  // Appends every loop's pieces as one contiguous range. That range is then shared by a fill,
  // added only when group 70 is 1, and by an outline, so both shapes point at the same pieces.
  void drawHatch(const AcDbHatch& hatch, const Affine& xf, Rgb color) {
    const OcsAxes axes = AxesOf(hatch.normal());
    const Affine full = xf.after(Affine{axes.ax.x, axes.ax.y, axes.ay.x, axes.ay.y, 0, 0});
    const cadhost::TagView view = hatch.view();
    const bool solid = view.integer("AcDbHatch", 70).value_or(0) == 1;
    const std::uint32_t first = static_cast<std::uint32_t>(scene_.pieces.size());
    // Polyline loops: read from the tags, in loop order.
    std::vector<std::vector<std::pair<Point2, double>>> polyLoops;
    std::vector<bool> polyClosed;
    {
      const cadhost::TagList& tags = view.tags();
      const auto [begin, end] = view.subclassRange("AcDbHatch");
      for (std::size_t i = begin; i < end; ++i) {
        // Group 92 holds the boundary flags; only loops with bit 2 set are polyline loops and are
        // read here.
        if (tags[i].code != 92) continue;
        const long long flags = cadhost::parseInt(tags[i].value()).value_or(0);
        if ((flags & 2) == 0) continue;
        std::vector<std::pair<Point2, double>> loop;
        bool closed = true;
        std::size_t k = i + 1;
        // The scan runs up to the vertex count (group 93), taking group 73 as the closed flag on
        // the way; closed is the default.
        for (; k < end && tags[k].code != 93; ++k)
          if (tags[k].code == 73) closed = cadhost::parseInt(tags[k].value()).value_or(1) != 0;
        // Vertices are runs of 10 (x, which starts a vertex with y 0), 20 (y) and 42 (bulge). Any
        // other code, or a 20 or 42 before the first 10, ends the run.
        for (++k; k < end; ++k) {
          const int code = tags[k].code;
          if (code == 10) {
            loop.push_back({{cadhost::parseDouble(tags[k].value()).value_or(0), 0}, 0});
          } else if (code == 20 && !loop.empty()) {
            loop.back().first.y = cadhost::parseDouble(tags[k].value()).value_or(0);
          } else if (code == 42 && !loop.empty()) {
            loop.back().second = cadhost::parseDouble(tags[k].value()).value_or(0);
          } else {
            break;
          }
        }
        polyLoops.push_back(std::move(loop));
        polyClosed.push_back(closed);
        // The outer loop resumes at the tag that ended the vertex run.
        i = k - 1;
      }
    }
    std::size_t nextPoly = 0;
    const int loops = hatch.numLoops();
    for (int l = 0; l < loops; ++l) {
      int loopType = 0;
      std::vector<AcDbHatch::Edge> edges;
      // When the host cannot answer a loop, it is taken as the next parsed polyline loop, so the
      // n-th failing loop uses the n-th polyline loop from the tags.
      if (hatch.getLoopAt(l, loopType, edges) != Acad::eOk) {
        if (nextPoly >= polyLoops.size()) continue;
        const auto& vs = polyLoops[nextPoly];
        const bool closed = polyClosed[nextPoly++];
        if (vs.empty()) continue;
        moveTo(full.apply(vs[0].first));
        const std::size_t n = vs.size();
        for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
          bulgeTo(full, vs[i].first, vs[(i + 1) % n].first, vs[i].second);
        continue;
      }
      // Only an edge loop's first edge starts a new subpath; later edges join the current point,
      // so a gap between edges is bridged by the path.
      bool first = true;
      for (const AcDbHatch::Edge& e : edges) {
        switch (e.type) {
          case AcDbHatch::kCirArc: {
            // The end angle is raised by whole turns until it exceeds the start, so equal angles
            // give a full circle.
            double t0 = e.startAngle, t1 = e.endAngle;
            while (t1 <= t0) t1 += kTwoPi;
            arcIn(full, {e.center.x, e.center.y}, {e.radius, 0}, {0, e.radius}, t0, t1, first);
            break;
          }
          case AcDbHatch::kEllArc: {
            double t0 = e.startAngle, t1 = e.endAngle;
            while (t1 <= t0) t1 += kTwoPi;
            // The ellipse edge's centre and axes are given in the hatch's object frame, like the
            // other edges, and full maps them to world coordinates.
            const AcGeVector2d minor = e.minorAxis();
            arcIn(full, {e.center.x, e.center.y}, {e.majorAxis.x, e.majorAxis.y}, {minor.x, minor.y}, t0, t1, first);
            break;
          }
          // Any other edge type is drawn as a straight line from its start to its end.
          default:
            if (first) moveTo(full.apply({e.start.x, e.start.y}));
            lineTo(full.apply({e.end.x, e.end.y}));
            break;
        }
        first = false;
      }
    }
    const std::uint32_t count = static_cast<std::uint32_t>(scene_.pieces.size()) - first;
    // A hatch with no usable loops adds no shape.
    if (count == 0) return;
    // The fill is added before the outline, so the outline comes after it in shape order.
    if (solid) {
      Shape& fill = newShape(Shape::kFill, color);
      fill.first = first;
      fill.count = count;
    }
    Shape& outline = newShape(Shape::kPath, color);
    outline.first = first;
    outline.count = count;
  }

  void drawCorners(const AcDbEntity& entity, const Affine& xf, Rgb color, bool filled) {
    const cadhost::TagView view = entity.view();
    Point2 p[4];
    for (int i = 0; i < 4; ++i) {
      // Corners are groups 10 to 13; a missing fourth corner repeats the third, which makes a
      // triangle.
      const AcGePoint3d q = view.point("", 10 + i).value_or(i == 3 ? view.point("", 12).value_or(AcGePoint3d{}) : AcGePoint3d{});
      p[i] = xf.apply({q.x, q.y});
    }
    // Solids and traces store their corners in the order 1, 2, 4, 3.
    const Point2 order[4] = {p[0], p[1], filled ? p[3] : p[2], filled ? p[2] : p[3]};
    newShape(filled ? Shape::kFill : Shape::kPath, color);
    moveTo(order[0]);
    for (int i = 1; i < 4; ++i) lineTo(order[i]);
    lineTo(order[0]);
    closeShape();
  }

  // Splines through their fit points, or along their control points when they have none.
  void drawSpline(const AcDbEntity& entity, const Affine& xf, Rgb color) {
    const cadhost::TagView view = entity.view();
    const cadhost::TagList& tags = view.tags();
    const auto [begin, end] = view.subclassRange("AcDbSpline");
    std::vector<Point2> fit, control;
    for (std::size_t i = begin; i + 1 < end; ++i) {
      const int code = tags[i].code;
      if ((code == 10 || code == 11) && tags[i + 1].code == code + 10) {
        const Point2 p{cadhost::parseDouble(tags[i].value()).value_or(0), cadhost::parseDouble(tags[i + 1].value()).value_or(0)};
        (code == 11 ? fit : control).push_back(p);
      }
    }
    const std::vector<Point2>& pts = fit.size() >= 2 ? fit : control;
    if (pts.size() < 2) return;
    newShape(Shape::kPath, color);
    moveTo(xf.apply(pts[0]));
    for (std::size_t i = 1; i < pts.size(); ++i) lineTo(xf.apply(pts[i]));
    closeShape();
  }

  // Reads every 10-then-20 pair inside the given subclass as a vertex, and joins them with
  // straight lines when there are at least two.
  void drawVertexList(const AcDbEntity& entity, std::string_view marker, const Affine& xf, Rgb color) {
    const cadhost::TagView view = entity.view();
    const cadhost::TagList& tags = view.tags();
    const auto [begin, end] = view.subclassRange(marker);
    std::vector<Point2> pts;
    for (std::size_t i = begin; i + 1 < end; ++i)
      if (tags[i].code == 10 && tags[i + 1].code == 20)
        pts.push_back({cadhost::parseDouble(tags[i].value()).value_or(0), cadhost::parseDouble(tags[i + 1].value()).value_or(0)});
    if (pts.size() < 2) return;
    newShape(Shape::kPath, color);
    moveTo(xf.apply(pts[0]));
    for (std::size_t i = 1; i < pts.size(); ++i) lineTo(xf.apply(pts[i]));
    closeShape();
  }

  // The orientation vectors span the whole picture, so the frame maps the unit square to the
  // image. Pictures are cached per definition handle, including failed loads stored as null, so a
  // missing file is tried only once.
  void drawImage(const AcDbRasterImage& image, const Affine& xf, Rgb color) {
    AcGePoint3d origin;
    AcGeVector3d u, v;
    image.getOrientation(origin, u, v);
    const Affine frame = xf.after(Affine{u.x, u.y, v.x, v.y, origin.x, origin.y});
    const AcDbObjectId defId = image.imageDefId();
    std::shared_ptr<Picture> picture;
    AcDbObject* def = nullptr;
    if (!defId.isNull() && acdbOpenObject(def, defId, AcDb::kForRead) == Acad::eOk) {
      const std::uint64_t defHandle = def->handle().value();
      auto cached = pictures_.find(defHandle);
      if (cached != pictures_.end()) {
        picture = cached->second;
      } else {
        picture = LoadPicture(Utf8(static_cast<AcDbRasterImageDef*>(def)->sourceFileName()));
        pictures_[defHandle] = picture;
      }
      auto seal = sealOfDef_.find(defHandle);
      // The first image found showing a seal's picture wins. It records the top-level entity under
      // way, so an image inside a block names the reference that brought it.
      if (seal != sealOfDef_.end() && scene_.sealImages.find(seal->second) == scene_.sealImages.end())
        scene_.sealImages[seal->second] = current_;
      def->close();
    }
    if (picture) {
      Shape& s = newShape(Shape::kImage, color);
      s.frame = frame;
      s.picture = picture;
    }
    // The frame, so that an image whose picture is missing still shows where it is.
    newShape(Shape::kPath, picture ? Rgb{200, 200, 200} : color);
    moveTo(frame.apply({0, 0}));
    for (Point2 p : {Point2{1, 0}, Point2{1, 1}, Point2{0, 1}, Point2{0, 0}}) lineTo(frame.apply(p));
    closeShape();
  }

  // Loads the file as PNG; a file that cannot be read as a PNG yields no picture.
  static std::shared_ptr<Picture> LoadPicture(const std::string& path) {
    if (path.empty()) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns an error surface rather than null on failure, and that surface still has to be
    // destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    auto picture = std::make_shared<Picture>();
    // The Picture now owns the surface and destroys it in its destructor.
    picture->surface = surface;
    picture->width = cairo_image_surface_get_width(surface);
    picture->height = cairo_image_surface_get_height(surface);
    return picture;
  }

  AcDbDatabase& db_;
  Scene& scene_;
  // Index of the top-level entity being drawn; newShape stamps it on each shape.
  std::uint32_t current_ = 0;
  // First shape of the current top-level entity; dropUnfinite and the box start from here.
  std::size_t firstShape_ = 0;
  std::map<std::string, LayerLook> layers_;  // by upper-case name
  // Points into layers_, keyed by the entity's raw layer text.
  std::unordered_map<std::string, const LayerLook*> layerByRaw_;
  // Seal name by image definition handle, filled by readSealPictures.
  std::unordered_map<std::uint64_t, std::string> sealOfDef_;
  // Null entries record pictures that failed to load.
  std::unordered_map<std::uint64_t, std::shared_ptr<Picture>> pictures_;
  std::unordered_set<std::string> drawing_;  // blocks being drawn, against self-reference
  // Blocks by UTF-8 name, including empty entries for blocks that could not be found.
  std::unordered_map<std::string, BlockContents> blocks_;
};

}  // namespace

// The scene is reset first, so a reused Scene starts empty before a fresh Builder runs once over
// it.
void BuildScene(AcDbDatabase& db, Scene* scene) {
  *scene = Scene{};
  Builder(db, *scene).run();
}

}  // namespace render
