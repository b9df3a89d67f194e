#include "workflows/seal_coverage.h"

#include <string_view>

#include "host/db/entity.h"
#include "host/db/symbol_tables.h"
#include "integrity/entity_ids.h"
#include "storage/placement/seal_layer.h"

namespace workflows {
namespace {

std::u16string Folded(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return folded;
}

}  // namespace

LayerCensus LayerCensus::Take(AcDbDatabase* db) {
  LayerCensus census;
  if (db == nullptr) return census;
  std::vector<std::u16string> names;
  storage::GetLayerNames(db, names);
  for (const std::u16string& name : names) census.layers_[Folded(name)].present = true;

  // Counted by the layer text as stored, decoded once per distinct text: decoding it per
  // entity would cost more than the walk itself. An entity without a layer is on "0".
  struct Tally {
    std::u16string folded;
    std::size_t count = 0;
  };
  std::map<std::string, Tally, std::less<>> byText;
  std::size_t onLayerZero = 0;
  CDwgDatabaseUtil::GetAllEntityIds(nullptr, db, false, [&](const AcDbEntity& entity) {
    const std::optional<std::string_view> text = entity.layerText();
    if (!text) {
      ++onLayerZero;
      return;
    }
    auto found = byText.find(*text);
    if (found == byText.end()) found = byText.emplace(std::string(*text), Tally{Folded(entity.layer()), 0}).first;
    ++found->second.count;
  });
  for (const auto& [text, tally] : byText) census.layers_[tally.folded].entities += tally.count;
  census.layers_[u"0"].entities += onLayerZero;
  return census;
}

std::vector<LayerCoverage> LayerCensus::Coverage(const std::vector<std::u16string>& layers) const {
  std::vector<LayerCoverage> coverage;
  for (const std::u16string& name : layers) {
    LayerCoverage layer;
    layer.name = name;
    if (auto found = layers_.find(Folded(name)); found != layers_.end()) {
      layer.present = found->second.present;
      // Entities on a layer the table lacks are never collected.
      layer.entities = layer.present ? found->second.entities : 0;
    }
    coverage.push_back(std::move(layer));
  }
  return coverage;
}

}  // namespace workflows
