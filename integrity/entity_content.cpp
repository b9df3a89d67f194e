#include "integrity/entity_content.h"

#include <string_view>
#include <typeinfo>

#include "host/db/class_pair_cache.h"
#include "host/db/hatch.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"

namespace integrity {
namespace {

using Writer = void (*)(const AcDbEntity&, ContentStream&, ContentRule);

template <class T>
const T& As(const AcDbEntity& e) {
  // Safe: GetEntityContent checks with the table's `fits` test that the entity is a T first.
  return static_cast<const T&>(e);
}

// The classes most drawings are made of read each entity in one pass (the values() queries
// of the host) and write stored numbers from their digits; the rest ask one typed query per
// value. Both give the same bytes; integrity/testing/reference_content.cpp is the plain form
// the tests hold these writers to.

void Colour(const AcDbEntity& e, ContentStream& out) { out.Integer(e.colorIndex()); }

void StretchPoints(const AcDbEntity& e, ContentStream& out) {
  AcGePoint3dArray points;
  e.getStretchPoints(points);
  for (const AcGePoint3d& p : points) out.Xyz(p);
}

// Old-style polylines: each vertex entity is opened for read, written and closed again;
// one that does not open is left out.
void OldPolyline(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto* pline = dynamic_cast<const AcDbOldPolylineBase*>(&e);
  if (pline == nullptr) return;
  for (auto it = pline->vertexIterator(); !it->done(); it->step()) {
    AcDbVertex* vertex = nullptr;
    if (acdbOpenObject(vertex, it->objectId(), AcDb::kForRead) != Acad::eOk) continue;
    out.Xyz(vertex->position());
    Colour(*vertex, out);
    vertex->close();
  }
}

void Solid3d(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& s = As<AcDb3dSolid>(e);
  double area = 0;
  s.getArea(area);
  AcDb3dSolidMassProps mp;
  s.getMassProp(mp);
  out.Double(area);
  out.Double(mp.volume);
  out.Xyz(mp.centroid);
  for (double v : mp.momInertia) out.Double(v);
  for (double v : mp.prodInertia) out.Double(v);
  for (double v : mp.prinMoments) out.Double(v);
  for (const AcGeVector3d& axis : mp.prinAxes) out.Xyz(axis);
  for (double v : mp.radiiGyration) out.Double(v);
  Colour(e, out);
}

void Dimension(const AcDbEntity& e, ContentStream& out, ContentRule) {
  StretchPoints(e, out);
  out.Xyz(As<AcDbDimension>(e).normal());
  Colour(e, out);
}

void Arc(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbArc::Values a = As<AcDbArc>(e).values();
  out.Xyz(a.center);
  out.Real(a.radius);
  out.Double(a.startAngle);
  out.Double(a.endAngle);
  out.Double(a.totalAngle);
  out.Double(a.length);
  out.Real(a.thickness);
  out.Xyz(a.normal);
  out.Integer(a.colorIndex);
}

void BlockReference(const AcDbEntity& e, ContentStream& out, ContentRule) {
  StretchPoints(e, out);
  const auto& b = As<AcDbBlockReference>(e);
  out.Double(b.rotation());
  out.Xyz(b.normal());
  Colour(e, out);
}

void Body(const AcDbEntity& e, ContentStream& out, ContentRule) {
  StretchPoints(e, out);
  Colour(e, out);
}

void Circle(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbCircle::Values c = As<AcDbCircle>(e).values();
  out.Real(c.radius);
  out.Xyz(c.center);
  out.Real(c.thickness);
  out.Xyz(c.normal);
  out.Double(c.circumference);
  out.Double(c.diameter);
  out.Integer(c.colorIndex);
}

void Ellipse(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbEllipse::Values el = As<AcDbEllipse>(e).values();
  out.Xyz(el.center);
  out.Xyz(el.minorAxis);
  out.Xyz(el.normal);
  out.Real(el.radiusRatio);
  out.Double(el.startAngle);
  // The colour is written twice; stored digests depend on it.
  out.Integer(el.colorIndex);
  out.Integer(el.colorIndex);
}

void Hatch(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& h = As<AcDbHatch>(e);
  out.Double(h.patternAngle());
  out.Double(h.patternScale());
  out.Xyz(h.normal());
  Colour(e, out);
  const int loops = h.numLoops();
  for (int i = 0; i < loops; ++i) {
    int type = 0;
    std::vector<AcDbHatch::Edge> edges;
    // Polyline loops answer that they have no edge list and write nothing.
    if (h.getLoopAt(i, type, edges) != Acad::eOk || (type & AcDbHatch::kPolyline)) continue;
    for (const AcDbHatch::Edge& edge : edges) {
      switch (edge.type) {
        case AcDbHatch::kLine:
          out.Xy(edge.start.x, edge.start.y);
          out.Xy(edge.end.x, edge.end.y);
          break;
        case AcDbHatch::kCirArc:
          out.Double(edge.radius);
          out.Xy(edge.center.x, edge.center.y);
          break;
        case AcDbHatch::kEllArc: {
          out.Xy(edge.center.x, edge.center.y);
          AcGeVector2d minor = edge.minorAxis();
          out.Xy(minor.x, minor.y);
          out.Double(edge.startAngle);
          out.Double(edge.endAngle);
          break;
        }
        default:
          break;
      }
    }
  }
}

void Image(const AcDbEntity& e, ContentStream& out, ContentRule) { StretchPoints(e, out); }

void Line(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbLine::Values l = As<AcDbLine>(e).values();
  out.Xy(l.start);
  out.Xy(l.end);
  out.Integer(l.colorIndex);
}

void Mline(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& m = As<AcDbMline>(e);
  out.Double(m.scale());
  out.Xyz(m.normal());
}

void MText(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbMText::Values m = As<AcDbMText>(e).values();
  out.Xyz(m.location);
  out.Xyz(m.direction);
  out.Real(m.width);
  out.Real(m.textHeight);
  out.Integer(m.colorIndex);
  out.Text(m.contents);
}

void Point(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbPoint::Values p = As<AcDbPoint>(e).values();
  out.Xyz(p.position);
  out.Real(p.thickness);
  out.Xyz(p.normal);
  out.Double(p.ecsRotation);
  out.Integer(p.colorIndex);
}

void PolyFaceMesh(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& m = As<AcDbPolyFaceMesh>(e);
  out.Integer(m.numVertices());
  out.Integer(m.numFaces());
  Colour(e, out);
}

void LightweightPolyline(const AcDbEntity& e, ContentStream& out, ContentRule rule) {
  const auto& p = As<AcDbPolyline>(e);
  if (rule == ContentRule::kEndpoints) {
    AcGePoint3d start, end;
    p.getStartPoint(start);
    p.getEndPoint(end);
    out.Xy(start.x, start.y);
    out.Xy(end.x, end.y);
    Colour(e, out);
    return;
  }
  AcDbPolyline::Values values = p.values();
  AcDbPolyline::VertexValues vertex;
  while (values.vertices.next(vertex)) {
    out.Real(vertex.x);
    out.Real(vertex.y);
    out.Real(vertex.bulge);
  }
  out.Integer(values.colorIndex);
  // Where the polyline stores no constant width, or no number in its place.
  values.constantWidth.fallback = kNoConstantWidth;
  out.Real(values.constantWidth);
}

void Ray(const AcDbEntity& e, ContentStream& out, ContentRule) {
  out.Xyz(As<AcDbRay>(e).basePoint());
  Colour(e, out);
}

void Shape(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& s = As<AcDbShape>(e);
  out.Xyz(s.position());
  out.Double(s.size());
  out.Text(s.name());
  out.Double(s.rotation());
  out.Double(s.widthFactor());
  out.Double(s.oblique());
  out.Double(s.thickness());
  out.Xyz(s.normal());
  out.Integer(s.isPlanar() ? 1 : 0);
  out.Integer(s.shapeNumber());
  Colour(e, out);
}

void Solid(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& s = As<AcDbSolid>(e);
  out.Xyz(s.normal());
  out.Double(s.thickness());
  Colour(e, out);
}

void Text(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const AcDbText::Values t = As<AcDbText>(e).values();
  out.Text(t.text);
  out.Xyz(t.position);
  out.Xyz(t.alignmentPoint);
  out.Xyz(t.normal);
  out.Real(t.height);
  out.Real(t.widthFactor);
  out.Integer(t.colorIndex);
}

void Trace(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& t = As<AcDbTrace>(e);
  out.Double(t.thickness());
  out.Xyz(t.normal());
  Colour(e, out);
}

void Viewport(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& v = As<AcDbViewport>(e);
  out.Double(v.height());
  out.Double(v.width());
  out.Xyz(v.centerPoint());
  out.Xyz(v.viewTarget());
  out.Xyz(v.viewDirection());
  out.Double(v.viewHeight());
  AcGePoint2d centre = v.viewCenter();
  out.Xy(centre.x, centre.y);
  out.Double(v.twistAngle());
  out.Double(v.lensLength());
  out.Double(v.frontClipDistance());
  out.Double(v.backClipDistance());
  out.Double(v.snapAngle());
  AcGePoint2d base = v.snapBasePoint();
  out.Xy(base.x, base.y);
  AcGeVector2d increment = v.snapIncrement();
  out.Xy(increment.x, increment.y);
  out.Double(v.customScale());
  Colour(e, out);
}

void Xline(const AcDbEntity& e, ContentStream& out, ContentRule) {
  const auto& x = As<AcDbXline>(e);
  out.Xyz(x.basePoint());
  out.Xyz(x.unitDir());
  out.Xyz(x.secondPoint());
  Colour(e, out);
}

void Nothing(const AcDbEntity&, ContentStream&, ContentRule) {}

struct ClassWriter {
  std::string_view className;
  Writer writer;
  // The C++ class the writer reads through; checked before the writer runs.
  bool (*fits)(const AcDbEntity&);
};

template <class T>
bool Fits(const AcDbEntity& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}

bool AnyEntity(const AcDbEntity&) { return true; }

// Every class the content text knows, in one table.
const ClassWriter kWriters[] = {
    {"AcDb2dPolyline", OldPolyline, Fits<AcDbOldPolylineBase>},
    {"AcDb3dPolyline", OldPolyline, Fits<AcDbOldPolylineBase>},
    {"AcDb3dSolid", Solid3d, Fits<AcDb3dSolid>},
    {"AcDbAlignedDimension", Dimension, Fits<AcDbDimension>},
    {"AcDbArc", Arc, Fits<AcDbArc>},
    {"AcDbBlockReference", BlockReference, Fits<AcDbBlockReference>},
    {"AcDbBody", Body, AnyEntity},
    {"AcDbCircle", Circle, Fits<AcDbCircle>},
    {"AcDbDimension", Dimension, Fits<AcDbDimension>},
    {"AcDbEllipse", Ellipse, Fits<AcDbEllipse>},
    {"AcDbHatch", Hatch, Fits<AcDbHatch>},
    {"AcDbImage", Image, AnyEntity},
    {"AcDbLine", Line, Fits<AcDbLine>},
    {"AcDbMline", Mline, Fits<AcDbMline>},
    {"AcDbMText", MText, Fits<AcDbMText>},
    {"AcDbPoint", Point, Fits<AcDbPoint>},
    {"AcDbPolyFaceMesh", PolyFaceMesh, Fits<AcDbPolyFaceMesh>},
    {"AcDbPolyline", LightweightPolyline, Fits<AcDbPolyline>},
    {"AcDbRay", Ray, Fits<AcDbRay>},
    {"AcDbShape", Shape, Fits<AcDbShape>},
    {"AcDbSolid", Solid, Fits<AcDbSolid>},
    {"AcDbText", Text, Fits<AcDbText>},
    {"AcDbTrace", Trace, Fits<AcDbTrace>},
    {"AcDbViewport", Viewport, Fits<AcDbViewport>},
    {"AcDbXline", Xline, Fits<AcDbXline>},
    // Classes that are known and write nothing.
    {"AcDbBlockBegin", Nothing, AnyEntity},
    {"AcDbBlockEnd", Nothing, AnyEntity},
    {"AcDbCamera", Nothing, AnyEntity},
    {"AcDbCurve", Nothing, AnyEntity},
    {"AcDbFace", Nothing, AnyEntity},
    {"AcDbFcf", Nothing, AnyEntity},
    {"AcDbFrame", Nothing, AnyEntity},
    {"AcDbLight", Nothing, AnyEntity},
    {"AcDbLeader", Nothing, AnyEntity},
    {"AcDbMLeader", Nothing, AnyEntity},
    {"AcDbMPolygon", Nothing, AnyEntity},
    {"AcDbPolygonMesh", Nothing, AnyEntity},
    {"AcDbProxyEntity", Nothing, AnyEntity},
    {"AcDbRegion", Nothing, AnyEntity},
    {"AcDbSection", Nothing, AnyEntity},
    {"AcDbSequenceEnd", Nothing, AnyEntity},
    {"AcDbSubDMesh", Nothing, AnyEntity},
    {"AcDbSurface", Nothing, AnyEntity},
    {"AcDbSpline", Nothing, AnyEntity},
    {"AcDbUnderlayReference", Nothing, AnyEntity},
    {"AcDbVertex", Nothing, AnyEntity},
};

const ClassWriter* FindWriter(const AcRxClass* cls) {
  for (const ClassWriter& w : kWriters)
    if (w.className == cls->name()) return &w;
  return nullptr;
}

// The writer for an entity, or null when its class writes nothing or the entity is not of
// the C++ class the writer reads through. The answer depends only on the run-time class and
// the C++ class, so it is kept for the pairs a drawing has. Built-in classes live as long as
// the process; an application class may be removed and another made at the same address, so
// entities of application classes are looked up each time.
const ClassWriter* WriterFor(const AcDbEntity& entity, const AcRxClass* cls) {
  thread_local cadhost::ClassPairCache<const ClassWriter*> kept;
  const std::type_info* type = &typeid(entity);
  if (const ClassWriter* const* w = kept.find(type, cls)) return *w;
  const ClassWriter* w = FindWriter(cls);
  if (w != nullptr && !w->fits(entity)) w = nullptr;
  if (!cls->isCustom()) kept.keep(type, cls, w);
  return w;
}

}  // namespace

void GetEntityContent(const AcDbEntity& entity, ContentStream& out, ContentRule rule) {
  const AcRxClass* cls = entity.isA();
  if (cls == nullptr) return;
  if (const ClassWriter* w = WriterFor(entity, cls)) w->writer(entity, out, rule);
}

}  // namespace integrity
