// What a seal covers in the drawing as it is today: for each protected layer, whether the
// drawing has it and how many entities the seal collects from it (the collector's rules:
// model space, no erased entities, no tracking entities, no raster images).
//
// A census counts every layer's entities in one walk over model space, so a drawing with
// many seals is walked once for all of them. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "workflows/verified_seal.h"

namespace workflows {

class LayerCensus {
 public:
  // Counts the entities of `db` per layer. A null database gives an empty census.
  static LayerCensus Take(AcDbDatabase* db);

  // The coverage of `layers`, in their order. Layer names match without regard to ASCII
  // letter case, as the layer table looks them up.
  std::vector<LayerCoverage> Coverage(const std::vector<std::u16string>& layers) const;

 private:
  struct Layer {
    bool present = false;
    std::size_t entities = 0;
  };
  std::map<std::u16string, Layer> layers_;  // by the ASCII upper-case name
};

}  // namespace workflows
