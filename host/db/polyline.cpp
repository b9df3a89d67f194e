/*
 * Reads lightweight-polyline vertices from the AcDbPolyline subclass tags and keeps the parsed
 * list as the tag index's Extra, so numVerts, getPointAt and the other queries share one parse.
 * close() drops that list when the last read open ends, and a tag change or the end of a write
 * open drops the whole index. values() and VertexReader walk the same tags without parsing
 * numbers, following the same rules as readVertices. Old-style polylines and polyface meshes are
 * answered from their sub-entity ids instead.
 */
#include "host/db/polyline.h"

#include "host/db/database_impl.h"
#include "host/db/ocs.h"
#include "host/db/tag_index.h"

namespace {

struct VertexCache final : cadhost::TagIndex::Extra {
  std::vector<AcDbPolyline::Vertex> vertices;
};

// A group 10 starts a vertex, a 20 right after it gives its y, and each 42 sets the latest
// vertex's bulge; values that do not parse become 0. Tags 10 "1", 20 "2", 42 "0.5", 10 "3" give
// (1,2) with bulge 0.5 and (3,0) with bulge 0, and a 42 before any vertex is ignored.
std::vector<AcDbPolyline::Vertex> readVertices(const AcDbPolyline& pline) {
  std::vector<AcDbPolyline::Vertex> out;
  auto [b, e] = pline.indexedView().subclassRange("AcDbPolyline");
  const auto& t = pline.tags();
  for (std::size_t i = b; i < e; ++i) {
    if (t[i].code == 10) {
      AcDbPolyline::Vertex v;
      v.pt.x = cadhost::parseDouble(t[i].value()).value_or(0);
      if (i + 1 < e && t[i + 1].code == 20) v.pt.y = cadhost::parseDouble(t[i + 1].value()).value_or(0);
      out.push_back(v);
    } else if (t[i].code == 42 && !out.empty()) {
      out.back().bulge = cadhost::parseDouble(t[i].value()).value_or(0);
    }
  }
  return out;
}

// The vertices as kept with the tag index; valid until the tags change or the open ends.
const std::vector<AcDbPolyline::Vertex>& cachedVertices(const AcDbPolyline& pline) {
  cadhost::TagIndex& index = pline.tagIndex();
  // An Extra of any other type is not reused and is replaced below.
  if (auto* cache = dynamic_cast<VertexCache*>(index.extra.get())) return cache->vertices;
  auto cache = std::make_unique<VertexCache>();
  cache->vertices = readVertices(pline);
  // The reference is taken before the move and stays valid, because moving the unique_ptr leaves
  // the VertexCache where it is.
  const auto& vertices = cache->vertices;
  index.extra = std::move(cache);
  return vertices;
}

}  // namespace

std::vector<AcDbPolyline::Vertex> AcDbPolyline::vertices() const { return cachedVertices(*this); }

unsigned int AcDbPolyline::numVerts() const { return static_cast<unsigned int>(cachedVertices(*this).size()); }

Acad::ErrorStatus AcDbPolyline::getPointAt(unsigned int index, AcGePoint2d& pt) const {
  const auto& v = cachedVertices(*this);
  if (index >= v.size()) return Acad::eInvalidIndex;
  pt = v[index].pt;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getBulgeAt(unsigned int index, double& bulge) const {
  const auto& v = cachedVertices(*this);
  if (index >= v.size()) return Acad::eInvalidIndex;
  bulge = v[index].bulge;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getConstantWidth(double& width) const {
  auto w = indexedView().real("AcDbPolyline", 43);
  if (!w) return Acad::eNotApplicable;
  width = *w;
  return Acad::eOk;
}

bool AcDbPolyline::isClosed() const { return (indexedView().integer("AcDbPolyline", 70).value_or(0) & 1) != 0; }

Acad::ErrorStatus AcDbPolyline::getStartPoint(AcGePoint3d& p) const {
  AcGePoint2d first;
  if (getPointAt(0, first) != Acad::eOk) return Acad::eInvalidIndex;
  // The elevation (group 38, default 0) becomes z, and the point is then taken from the polyline's
  // plane to world coordinates.
  p = cadhost::ocsToWcs({first.x, first.y, realOr("AcDbPolyline", 38, 0)}, normalIn("AcDbPolyline"));
  return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getEndPoint(AcGePoint3d& p) const {
  const unsigned int count = numVerts();
  if (count == 0) return Acad::eInvalidIndex;
  AcGePoint2d last;
  // A closed polyline ends where it starts, at vertex 0.
  getPointAt(isClosed() ? 0 : count - 1, last);
  p = cadhost::ocsToWcs({last.x, last.y, realOr("AcDbPolyline", 38, 0)}, normalIn("AcDbPolyline"));
  return Acad::eOk;
}

AcDbPolyline::Values AcDbPolyline::values() const {
  static constexpr int kCodes[] = {43};
  std::size_t at[1];
  const cadhost::TagView v = indexedView();
  // findFirst fills at[0] with where group 43 sits in one pass, and realAt reads it below.
  v.findFirst("AcDbPolyline", kCodes, at);
  auto [b, e] = v.subclassRange("AcDbPolyline");
  Values out;
  // The reader points into the tag list's storage, so it is only usable while the tags are
  // unchanged.
  out.vertices.tags_ = tags().data();
  out.vertices.at_ = b;
  out.vertices.end_ = e;
  out.constantWidth = v.realAt(at[0], 0);
  out.colorIndex = colorIndex();
  return out;
}

bool AcDbPolyline::VertexReader::next(VertexValues& vertex) {
  // The rules of readVertices: a vertex starts at each group 10 of the subclass, its y is a
  // group 20 right after it, and its bulge the last group 42 before the next vertex.
  while (at_ < end_ && tags_[at_].code != 10) ++at_;
  if (at_ >= end_) return false;
  vertex = VertexValues{{tags_[at_].value(), true, 0}, {}, {}};
  if (at_ + 1 < end_ && tags_[at_ + 1].code == 20) vertex.y = {tags_[at_ + 1].value(), true, 0};
  // Leaves at_ on the next group 10 or at end_, so the next call starts at the following vertex; a
  // later 42 overwrites an earlier one.
  for (++at_; at_ < end_ && tags_[at_].code != 10; ++at_)
    if (tags_[at_].code == 42) vertex.bulge = {tags_[at_].value(), true, 0};
  return true;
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

// A VERTEX whose group 70 flags have bit 128 set and bit 64 clear counts as a face record, any
// other as a vertex, so flags 128 count as a face and 192 as a vertex. Missing, erased and
// non-VERTEX sub-entities are skipped.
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
