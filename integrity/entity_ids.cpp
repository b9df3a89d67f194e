#include "integrity/entity_ids.h"

#include <optional>
#include <string_view>

#include "host/db/entity.h"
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

// Layer names are the same when they differ at most in ASCII case, as the layer table
// looks them up. Comparing names spares opening the table once per entity.
bool SameLayerName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return true;
}

bool IsLeftOut(const AcDbEntity& entity) {
  static const AcRxClass* raster = acrxFindClass("AcDbRasterImage");
  if (CMyEntReator::cast(&entity) != nullptr) return true;
  return raster != nullptr && entity.isKindOf(raster);
}

}  // namespace

AcDbObjectIdArray CDwgDatabaseUtil::GetAllEntityIds(const char16_t* layerName, AcDbDatabase* db, bool recordOrigin) {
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
  for (auto it = newIterator(*modelSpace.get()); !it->done(); it->step()) {
    AcDbEntity* entity = nullptr;
    Acad::ErrorStatus es = it->getEntity(entity, AcDb::kForRead);
    if (es != Acad::eOk) {
      acutPrintf(u"\nCDwgDatabaseUtil::GetAllEntityIds中打开实体失败(错误代码:%d).", es);
      continue;
    }
    bool take = !IsLeftOut(*entity) && (!layer || SameLayerName(entity->layer(), *layer));
    if (take) {
      ids.push_back(it->objectId());
      if (recordOrigin) {
        COriginList item;
        item.SetHandle(entity->handle().value());
        origin.push_back(item);
      }
    }
    entity->close();
  }
  return ids;
}

AcDbObjectIdArray CDwgDatabaseUtil::GetProtectedEntityIds(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                                                          bool recordOrigin) {
  AcDbObjectIdArray all;
  for (const std::u16string& layer : layers) {
    AcDbObjectIdArray some = GetAllEntityIds(layer.c_str(), db, recordOrigin);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

void CDwgDatabaseUtil::ClearOriginList() { UserDatabaseRector().OriginList().clear(); }
