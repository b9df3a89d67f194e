// Points and vectors of the drawing database: plain 3D values in drawing units.
#pragma once

#include <cmath>
#include <vector>

struct AcGeVector3d {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const AcGeVector3d&, const AcGeVector3d&) = default;
  AcGeVector3d operator+(const AcGeVector3d& o) const { return {x + o.x, y + o.y, z + o.z}; }
  AcGeVector3d operator-(const AcGeVector3d& o) const { return {x - o.x, y - o.y, z - o.z}; }
  AcGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  AcGeVector3d crossProduct(const AcGeVector3d& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
};

// Points and vectors share one representation; the names only say what a value means.
using AcGePoint3d = AcGeVector3d;

struct AcGePoint2d {
  double x = 0, y = 0;
  friend bool operator==(const AcGePoint2d&, const AcGePoint2d&) = default;
};
using AcGeVector2d = AcGePoint2d;

using AcGePoint3dArray = std::vector<AcGePoint3d>;
