#include "host/db/polyline.h"

#include "host/db/database_impl.h"

unsigned int AcDbPolyline::numVerts() const { return static_cast<unsigned int>(vertices().size()); }

std::vector<AcDbPolyline::Vertex> AcDbPolyline::vertices() const {
  std::vector<Vertex> out;
  auto [b, e] = view().subclassRange("AcDbPolyline");
  const auto& t = tags();
  for (std::size_t i = b; i < e; ++i) {
    if (t[i].code == 10) {
      Vertex v;
      v.pt.x = cadhost::parseDouble(t[i].value()).value_or(0);
      if (i + 1 < e && t[i + 1].code == 20) v.pt.y = cadhost::parseDouble(t[i + 1].value()).value_or(0);
      out.push_back(v);
    } else if (t[i].code == 42 && !out.empty()) {
      out.back().bulge = cadhost::parseDouble(t[i].value()).value_or(0);
    }
  }
  return out;
}

Acad::ErrorStatus AcDbPolyline::getPointAt(unsigned int index, AcGePoint2d& pt) const {
  auto v = vertices();
  if (index >= v.size()) return Acad::eInvalidIndex;
  pt = v[index].pt;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getBulgeAt(unsigned int index, double& bulge) const {
  auto v = vertices();
  if (index >= v.size()) return Acad::eInvalidIndex;
  bulge = v[index].bulge;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getConstantWidth(double& width) const {
  auto w = view().real("AcDbPolyline", 43);
  if (!w) return Acad::eNotApplicable;
  width = *w;
  return Acad::eOk;
}

bool AcDbPolyline::isClosed() const { return (view().integer("AcDbPolyline", 70).value_or(0) & 1) != 0; }

Acad::ErrorStatus AcDbPolyline::getStartPoint(AcGePoint3d& p) const {
  auto v = vertices();
  if (v.empty()) return Acad::eInvalidIndex;
  p = {v.front().pt.x, v.front().pt.y, realOr("AcDbPolyline", 38, 0)};
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getEndPoint(AcGePoint3d& p) const {
  auto v = vertices();
  if (v.empty()) return Acad::eInvalidIndex;
  const auto& last = isClosed() ? v.front() : v.back();
  p = {last.pt.x, last.pt.y, realOr("AcDbPolyline", 38, 0)};
  return Acad::eOk;
}

AcGePoint3d AcDbVertex::position() const { return pointOr("", 10); }

std::unique_ptr<AcDbObjectIterator> AcDbOldPolylineBase::vertexIterator() const {
  AcDbObjectIdArray ids;
  for (auto id : subEntities) {
    auto* slot = id.slot();
    if (slot && slot->object && slot->object->dxfRecordName() == "VERTEX") ids.push_back(id);
  }
  return std::make_unique<AcDbObjectIterator>(std::move(ids));
}

static short countVertices(const AcDbObjectIdArray& ids, bool faces) {
  short n = 0;
  for (auto id : ids) {
    auto* slot = id.slot();
    if (!slot || !slot->object || slot->erased || slot->object->dxfRecordName() != "VERTEX") continue;
    long long flags = slot->object->view().integer("", 70).value_or(0);
    bool isFace = (flags & 128) && !(flags & 64);
    if (isFace == faces) ++n;
  }
  return n;
}

short AcDbPolyFaceMesh::numVertices() const { return countVertices(subEntities, false); }
short AcDbPolyFaceMesh::numFaces() const { return countVertices(subEntities, true); }
