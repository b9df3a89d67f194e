// Paints a Scene with Cairo: the drawing as it looks, with a verification report's marks laid
// over it - the layers each seal protects underlaid in the seal's colour, the entities a seal
// names as changed outlined in a marker colour, and a frame around each seal's picture.
#pragma once

#include <cairo.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/scene.h"

namespace render {

enum class ChangeKind { kAdded, kModified };

// The marker colours of changed entities and the frame colours of seals.
inline constexpr Rgb kAddedColor{0, 190, 255};
inline constexpr Rgb kModifiedColor{255, 110, 0};

struct SealMarks {
  std::string name;                 // "SIGN_DICT0"
  Rgb layerColor;                   // underlay of its protected layers
  Rgb frameColor;                   // frame around its picture
  std::vector<std::string> layers;  // protected layer names (UTF-8; ASCII case ignored)
};

struct Marks {
  std::vector<SealMarks> seals;
  std::unordered_map<std::uint64_t, ChangeKind> changed;  // by entity handle
};

// World coordinates to the page: the drawing's extents fitted into width x height (page
// units) inside a margin, y up in the world and down on the page.
struct View {
  double width = 0, height = 0;
  Affine toPage;
};
View FitView(const Box& extents, double maxWidth, double maxHeight, double margin);

// Where things landed on the page, for links laid over it.
struct Placed {
  std::map<std::string, Box> seals;  // the seal pictures' boxes, by seal name
};

// Paints the scene and the marks onto `cr`, whose user space is the page. Answers where the
// seal pictures are.
Placed Paint(cairo_t* cr, const Scene& scene, const View& view, const Marks& marks);

// The underlay colour of the n-th seal (a small fixed palette, repeated).
Rgb SealLayerColor(std::size_t n);

}  // namespace render
