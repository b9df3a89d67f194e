// Turns a drawing's model space into a Scene: lines, polylines with bulges, circles, arcs,
// ellipses, splines (through their points), texts, multiline texts, attributes, block
// references (nested, scaled and rotated), dimensions (their blocks), hatches (their
// boundaries, filled when solid), points, solids, faces and raster images. Entities on
// layers that are off or frozen are left out; other entity kinds are skipped.
#pragma once

#include <string>

#include "render/scene.h"

class AcDbDatabase;

namespace render {

// Fills *scene from `db`'s model space. Pictures of raster images are read from the files
// their definitions name (PNG); an image whose file cannot be read is drawn as its frame.
void BuildScene(AcDbDatabase& db, Scene* scene);

}  // namespace render
