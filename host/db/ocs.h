// Object coordinate systems. Planar entities (circles, arcs, texts, block references, shapes,
// lightweight polylines, ...) store some of their points in the coordinates of their own plane,
// the plane through the world origin whose normal is the entity's normal (group 210). The
// plane's x and y axes follow from the normal by the arbitrary-axis rule of the DXF format.
#pragma once

#include "host/db/geometry.h"

namespace cadhost {

// True when the plane of `normal` is the world's XY plane seen from above, where object and
// world coordinates are the same: a normal of (0, 0, z) with z > 0.
inline bool isWorldPlaneNormal(const AcGeVector3d& normal) { return normal.x == 0 && normal.y == 0 && normal.z > 0; }

// The world coordinates of `point`, given in the object coordinates of the plane of `normal`.
// A normal of zero length or with a component that is not a finite number gives no plane:
// the point is answered as given.
AcGePoint3d ocsToWcs(const AcGePoint3d& point, const AcGeVector3d& normal);

}  // namespace cadhost
