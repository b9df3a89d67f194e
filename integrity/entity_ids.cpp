#include "integrity/entity_ids.h"

#include <optional>
#include <typeinfo>
#include <utility>
#include <string_view>

#include "host/db/class_pair_cache.h"
#include "host/db/entity.h"
#include "host/db/symbol_name.h"
#include "host/db/symbol_tables.h"
#include "host/runtime/editor.h"
#include "integrity/database_rector.h"
#include "integrity/tracking_entity.h"

namespace {

// The layer's name as the drawing stores it, or nothing when the drawing has no such layer.
std::optional<std::u16string> FindLayer(AcDbDatabase* db, const char16_t* name) {
  AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
  AcDbObjectId id;
  if (!table || table->getAt(name, id) != Acad::eOk) return std::nullopt;
  AcDbObjectPointer<AcDbLayerTableRecord> layer(id, AcDb::kForRead);
  if (!layer) return std::nullopt;
  return layer->getName();
}

bool IsLeftOutUncached(const AcDbEntity& entity) {
  static const AcRxClass* raster = acrxFindClass("AcDbRasterImage");
  if (CMyEntReator::cast(&entity) != nullptr) return true;
  return raster != nullptr && entity.isKindOf(raster);
}

// The answer for an entity of the same C++ class and the same run-time class is the same,
// so it is kept for the few pairs a drawing has rather than worked out per entity (a cast and
// a walk up the class tree). Application classes may be removed and another made at the
// same address, so their entities are always checked afresh.
class LeftOutCache {
 public:
  bool isLeftOut(const AcDbEntity& entity) {
    const std::type_info* type = &typeid(entity);
    const AcRxClass* cls = entity.isA();
    if (const bool* kept = kept_.find(type, cls)) return *kept;
    const bool leftOut = IsLeftOutUncached(entity);
    if (cls != nullptr && !cls->isCustom()) kept_.keep(type, cls, leftOut);
    return leftOut;
  }

 private:
  cadhost::ClassPairCache<bool> kept_;
};

// Opens an entity for read as the block iterator's getEntity does (eWrongObjectType, and
// the object closed again, for an object that is no entity). Whether a C++ class is an
// entity is decided once per class: a dynamic_cast per entity compares class names across
// the host library's boundary and cost as much as all the rest of opening it. Lives for one
// collection.
class EntityOpener {
 public:
  Acad::ErrorStatus open(AcDbObjectId id, AcDbEntity*& entity) {
    entity = nullptr;
    AcDbObject* object = nullptr;
    const Acad::ErrorStatus es = acdbOpenObject(object, id, AcDb::kForRead, false);
    if (es != Acad::eOk) return es;
    if (!isEntity(*object)) {
      object->close();
      return Acad::eWrongObjectType;
    }
    // Sound: the object's C++ class derives from AcDbEntity (checked for its class).
    entity = static_cast<AcDbEntity*>(object);
    return Acad::eOk;
  }

 private:
  bool isEntity(const AcDbObject& object) {
    const std::type_info* type = &typeid(object);
    if (const bool* kept = kept_.find(type, nullptr)) return *kept;
    const bool entity = dynamic_cast<const AcDbEntity*>(&object) != nullptr;
    kept_.keep(type, nullptr, entity);
    return entity;
  }
  cadhost::ClassPairCache<bool> kept_;
};

// Whether an entity's layer is the wanted one, decided once per distinct stored layer text
// (decoding the text to UTF-16 per entity cost more than all the rest of the collection).
class LayerMatcher {
 public:
  explicit LayerMatcher(const std::optional<std::u16string>& wanted) : wanted_(wanted) {}
  bool matches(const AcDbEntity& entity) {
    if (!wanted_) return true;
    std::optional<std::string_view> text = entity.layerText();
    if (!text) return sameSymbolName(u"0", *wanted_);
    for (const auto& [known, same] : seen_)
      if (known == *text) return same;
    const bool same = sameSymbolName(entity.layer(), *wanted_);
    if (seen_.size() < kKept) seen_.emplace_back(std::string(*text), same);
    return same;
  }

 private:
  // A drawing has few layers; past this many distinct texts the rest are decoded each time.
  static constexpr std::size_t kKept = 64;
  const std::optional<std::u16string>& wanted_;
  std::vector<std::pair<std::string, bool>> seen_;
};

}  // namespace

AcDbObjectIdArray CDwgDatabaseUtil::GetAllEntityIds(const char16_t* layerName, AcDbDatabase* db, bool recordOrigin,
                                                    const EntityVisitor& visit) {
  AcDbObjectIdArray ids;
  if (db == nullptr) return ids;
  std::optional<std::u16string> layer;
  if (layerName != nullptr) {
    layer = FindLayer(db, layerName);
    if (!layer) {
      acedAlert(u"签章图层不存在!");
      return ids;
    }
  }
  AcDbObjectPointer<AcDbBlockTableRecord> modelSpace(db->modelSpaceId(), AcDb::kForRead);
  if (!modelSpace) return ids;
  std::vector<COriginList>& origin = UserDatabaseRector().OriginList();
  // Room for every model-space entity: growing a list of 100,000 items step by step copies
  // it many times over.
  if (recordOrigin) origin.reserve(origin.size() + modelSpace->entities.size());
  LeftOutCache leftOut;
  LayerMatcher onLayer(layer);
  EntityOpener opener;
  for (auto it = newIterator(*modelSpace.get()); !it->done(); it->step()) {
    AcDbEntity* entity = nullptr;
    Acad::ErrorStatus es = opener.open(it->objectId(), entity);
    if (es != Acad::eOk) {
      acutPrintf(u"\nCDwgDatabaseUtil::GetAllEntityIds中打开实体失败(错误代码:%d).", es);
      continue;
    }
    bool take = !leftOut.isLeftOut(*entity) && onLayer.matches(*entity);
    if (take) {
      ids.push_back(it->objectId());
      // Made in place: an item moved into the list moves its name text too.
      if (recordOrigin) origin.emplace_back().SetHandle(entity->handle().value());
      if (visit) visit(*entity);
    }
    entity->close();
  }
  return ids;
}

AcDbObjectIdArray CDwgDatabaseUtil::GetProtectedEntityIds(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                                                          bool recordOrigin, const EntityVisitor& visit) {
  AcDbObjectIdArray all;
  for (const std::u16string& layer : layers) {
    AcDbObjectIdArray some = GetAllEntityIds(layer.c_str(), db, recordOrigin, visit);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

void CDwgDatabaseUtil::ClearOriginList() { UserDatabaseRector().OriginList().clear(); }
