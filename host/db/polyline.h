// Polylines: the lightweight polyline (one entity, vertices in its tags) and the old-style
// 2D/3D polylines and polyface meshes whose vertices are separate VERTEX entities that
// follow the polyline in the file and are opened one by one through an iterator.
#pragma once

#include "host/db/entity.h"

// The vertices are read from the tags once per open and kept with the object's tag index,
// so getPointAt and getBulgeAt cost the same for every index and a walk over all vertices
// stays linear in their number.
class AcDbPolyline : public AcDbCurve {
 public:
  struct Vertex {
    AcGePoint2d pt;
    double bulge = 0;
  };
  // A vertex as stored: the values getPointAt and getBulgeAt give, not yet read from their
  // texts.
  struct VertexValues {
    cadhost::TagReal x, y, bulge;
  };
  // Walks the stored vertices in order straight over the tags, without keeping them.
  // Valid while the polyline stays open and unchanged.
  class VertexReader {
   public:
    // The next vertex; false after the last.
    bool next(VertexValues& vertex);

   private:
    friend class AcDbPolyline;
    const cadhost::Tag* tags_ = nullptr;
    std::size_t at_ = 0, end_ = 0;
  };
  // Everything the polyline holds, in one pass (see AcDbLine::values). `constantWidth` is
  // present when the polyline stores group 43; where getConstantWidth fails (no such tag, or
  // no number in it) its value is the fallback, which the caller chooses.
  struct Values {
    VertexReader vertices;
    cadhost::TagReal constantWidth;
    unsigned short colorIndex = 256;
  };
  Values values() const;
  // Every vertex with its bulge, in order, in one pass.
  std::vector<Vertex> vertices() const;

  unsigned int numVerts() const;
  Acad::ErrorStatus getPointAt(unsigned int index, AcGePoint2d& pt) const;
  Acad::ErrorStatus getBulgeAt(unsigned int index, double& bulge) const;
  // Fails (eNotApplicable) when the polyline stores no constant width (group 43): the
  // widths then vary per segment, or were never set.
  Acad::ErrorStatus getConstantWidth(double& width) const;
  bool isClosed() const;
  // First vertex; last vertex (the first again for a closed polyline), in world coordinates:
  // the vertex at the polyline's elevation in the plane of its normal. (getPointAt and
  // vertices() answer the stored plane coordinates.)
  Acad::ErrorStatus getStartPoint(AcGePoint3d& p) const;
  Acad::ErrorStatus getEndPoint(AcGePoint3d& p) const;
};

class AcDbVertex : public AcDbEntity {
 public:
  AcGePoint3d position() const;
};
class AcDb2dVertex : public AcDbVertex {};
class AcDb3dPolylineVertex : public AcDbVertex {};
class AcDbPolyFaceMeshVertex : public AcDbVertex {};
class AcDbFaceRecord : public AcDbVertex {};
class AcDbPolygonMeshVertex : public AcDbVertex {};

// Walks the vertices of an old-style polyline in order; the ids are opened by the caller.
class AcDbObjectIterator {
 public:
  explicit AcDbObjectIterator(AcDbObjectIdArray ids) : ids_(std::move(ids)) {}
  bool done() const { return pos_ >= ids_.size(); }
  void step() { ++pos_; }
  AcDbObjectId objectId() const { return done() ? AcDbObjectId() : ids_[pos_]; }

 private:
  AcDbObjectIdArray ids_;
  std::size_t pos_ = 0;
};

// Base of the old-style polylines; holds the VERTEX entities and the closing SEQEND.
class AcDbOldPolylineBase : public AcDbCurve {
 public:
  // The vertices (VERTEX entities, without the SEQEND), in file order.
  std::unique_ptr<AcDbObjectIterator> vertexIterator() const;
  AcDbObjectIdArray subEntities;  // vertices, then the SEQEND
};
class AcDb2dPolyline : public AcDbOldPolylineBase {};
class AcDb3dPolyline : public AcDbOldPolylineBase {};
class AcDbPolygonMesh : public AcDbOldPolylineBase {};
class AcDbPolyFaceMesh : public AcDbOldPolylineBase {
 public:
  // Counted from the vertex entities: mesh vertices have flag 64 and 128, face records
  // flag 128 alone.
  short numVertices() const;
  short numFaces() const;
};
