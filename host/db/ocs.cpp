#include "host/db/ocs.h"

#include <cmath>

namespace cadhost {
namespace {
AcGeVector3d unit(const AcGeVector3d& v) {
  const double length = v.length();
  return {v.x / length, v.y / length, v.z / length};
}
}  // namespace

AcGePoint3d ocsToWcs(const AcGePoint3d& point, const AcGeVector3d& normal) {
  if (isWorldPlaneNormal(normal)) return point;
  const double length = normal.length();
  if (!std::isfinite(length) || length == 0) return point;
  const AcGeVector3d az = unit(normal);
  // The arbitrary-axis rule: the plane's x axis is world Y x normal when the normal lies
  // within 1/64 of the world Z axis in x and y, else world Z x normal.
  constexpr double kNearZ = 1.0 / 64.0;
  const AcGeVector3d world = std::abs(az.x) < kNearZ && std::abs(az.y) < kNearZ ? AcGeVector3d{0, 1, 0}
                                                                                 : AcGeVector3d{0, 0, 1};
  const AcGeVector3d ax = unit(world.crossProduct(az));
  const AcGeVector3d ay = unit(az.crossProduct(ax));
  return {ax.x * point.x + ay.x * point.y + az.x * point.z, ax.y * point.x + ay.y * point.y + az.y * point.z,
          ax.z * point.x + ay.z * point.y + az.z * point.z};
}

}  // namespace cadhost
