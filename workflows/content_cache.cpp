#include "workflows/content_cache.h"

#include <map>
#include <optional>
#include <utility>

#include "integrity/modified_list_source.h"
#include "integrity/protected_content.h"
#include "storage/records/working_database.h"

namespace workflows {
namespace {

// The rule a version text selects; texts selecting the same rule share their content.
int RuleOf(std::u16string_view version) {
  if (version == integrity::kCurrentContentVersion) return 0;
  if (version == integrity::kEndpointsContentVersion) return 1;
  return 2;
}

struct Cache {
  bool active = false;
  std::map<std::pair<std::vector<std::u16string>, int>, BuiltContent> texts;
  BuiltContent last;
  std::optional<LayerCensus> census;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

ContentCacheScope::ContentCacheScope() {
  TheCache().active = true;
  TheCache().texts.clear();
  TheCache().census.reset();
}

ContentCacheScope::~ContentCacheScope() {
  TheCache().active = false;
  TheCache().texts.clear();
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
  built.text = integrity::BuildContentText(storage::FetchWorkingDatabase(), layers, version,
                                           integrity::DrawingModifiedListReader());
  built.digest = integrity::DigestContent(built.text);
  if (!cache.active) {
    cache.last = std::move(built);
    return cache.last;
  }
  return cache.texts.emplace(std::move(key), std::move(built)).first->second;
}

const LayerCensus& CensusOfWorkingDrawing() {
  Cache& cache = TheCache();
  if (!cache.active || !cache.census) cache.census = LayerCensus::Take(storage::FetchWorkingDatabase());
  return *cache.census;
}

}  // namespace workflows
