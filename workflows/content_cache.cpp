/*
 * Keeps the working drawing's content texts, canonical digests and layer census in one
 * function-static Cache. It stores them only while a ContentCacheScope is alive. On a miss, each
 * lookup builds the result; inside a scope it stores the result under its key, and outside one it
 * overwrites a single "last" slot. Both the scope's constructor and its destructor clear the maps
 * and the census, so nothing carries over from one run to the next.
 */
#include "workflows/content_cache.h"

#include <map>
#include <optional>
#include <utility>

#include "integrity/protected_content.h"
#include "storage/records/modified_list_source.h"
#include "storage/records/working_database.h"

namespace workflows {
namespace {

// The rule a version text selects; texts selecting the same rule share their content.
int RuleOf(std::u16string_view version) {
  // Only these two version texts get rules of their own; every other text maps to rule 2 and
  // shares entries with the rest.
  if (version == integrity::kCurrentContentVersion) return 0;
  if (version == integrity::kEndpointsContentVersion) return 1;
  return 2;
}

struct Cache {
  bool active = false;
  // Keys compare the layer list element by element, so the same layers in a different order form a
  // separate entry.
  std::map<std::pair<std::vector<std::u16string>, int>, BuiltContent> texts;
  BuiltContent last;
  std::optional<LayerCensus> census;
  std::map<std::vector<std::u16string>, integrity::CanonicalContent> canonical;
  integrity::CanonicalContent lastCanonical;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

ContentCacheScope::ContentCacheScope() {
  TheCache().active = true;
  TheCache().texts.clear();
  TheCache().canonical.clear();
  // Resetting the census makes the first call of a run count the drawing afresh.
  TheCache().census.reset();
}

ContentCacheScope::~ContentCacheScope() {
  TheCache().active = false;
  TheCache().texts.clear();
  TheCache().canonical.clear();
  TheCache().census.reset();
}

const BuiltContent& ContentFor(const std::vector<std::u16string>& layers, std::u16string_view version) {
  Cache& cache = TheCache();
  const int rule = RuleOf(version);
  auto key = std::make_pair(layers, rule);
  if (cache.active) {
    if (auto found = cache.texts.find(key); found != cache.texts.end()) return found->second;
  }
  BuiltContent built;
  // The text is built from the working database as it stands when this call runs.
  built.text = integrity::BuildContentText(storage::FetchWorkingDatabase(), layers, version,
                                           storage::DrawingModifiedListReader());
  built.digest = integrity::DigestContent(built.text);
  if (!cache.active) {
    cache.last = std::move(built);
    return cache.last;
  }
  // std::map nodes do not move when later entries are inserted, so references returned earlier in
  // the scope stay valid until the scope ends.
  return cache.texts.emplace(std::move(key), std::move(built)).first->second;
}

const integrity::CanonicalContent& CanonicalFor(const std::vector<std::u16string>& layers) {
  Cache& cache = TheCache();
  if (cache.active)
    if (auto found = cache.canonical.find(layers); found != cache.canonical.end()) return found->second;
  integrity::CanonicalContent built = integrity::BuildCanonicalContent(storage::FetchWorkingDatabase(), layers, 0);
  if (!cache.active) {
    cache.lastCanonical = std::move(built);
    return cache.lastCanonical;
  }
  return cache.canonical.emplace(layers, std::move(built)).first->second;
}

const LayerCensus& CensusOfWorkingDrawing() {
  Cache& cache = TheCache();
  // With no scope the census is taken again on every call; inside a scope, only the first call
  // takes it.
  if (!cache.active || !cache.census) cache.census = LayerCensus::Take(storage::FetchWorkingDatabase());
  return *cache.census;
}

}  // namespace workflows
