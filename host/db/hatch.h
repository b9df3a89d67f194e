// AcDbHatch: pattern values and boundary loops with their edges, read from the hatch's tags.
#pragma once

#include <vector>

#include "host/db/entity.h"

class AcDbHatch : public AcDbEntity {
 public:
  enum LoopType { kPolyline = 2 };
  enum EdgeType { kLine = 1, kCirArc = 2, kEllArc = 3, kSpline = 4 };
  struct Edge {
    EdgeType type = kLine;
    AcGePoint2d start, end;          // line
    AcGePoint2d center;              // arcs
    double radius = 0;               // circular arc
    AcGeVector2d majorAxis;          // elliptical arc, relative to the centre
    double ratio = 1;                // elliptical arc: minor / major
    double startAngle = 0, endAngle = 0;  // arcs, radians
    // The minor axis of an elliptical arc: the major axis turned left, scaled by ratio.
    AcGeVector2d minorAxis() const { return {-majorAxis.y * ratio, majorAxis.x * ratio}; }
  };
  struct Loop {
    int type = 0;                // flag bits; kPolyline set for polyline loops
    std::vector<Edge> edges;     // empty for polyline loops
  };

  double patternAngle() const;
  double patternScale() const;
  AcGeVector3d normal() const;
  int numLoops() const;
  int loopTypeAt(int index) const;
  // The edges of a loop; eNotApplicable for a polyline loop, eInvalidIndex when out of range.
  Acad::ErrorStatus getLoopAt(int index, int& loopType, std::vector<Edge>& edges) const;

 private:
  std::vector<Loop> loops() const;
};
