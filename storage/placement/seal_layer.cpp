/*
 * Reads and changes the seal layer through the drawing's layer table: it finds the layer's id,
 * lists every other layer name, and reads or sets the layer's locked flag. Each function opens the
 * table itself. The seal layer is matched by name without regard to ASCII case, so a layer spelled
 * in other letter case counts as the seal layer too.
 */
#include "storage/placement/seal_layer.h"

#include "host/db/symbol_tables.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

// Layer names compare without regard to ASCII case, as the layer table looks them up.
bool IsSignLayerName(std::u16string_view name) {
  const std::u16string_view sign = kSignLayerName;
  if (name.size() != sign.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Adding 32 maps 'A'..'Z' onto 'a'..'z'; all other characters compare as they are.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(name[i]) != lower(sign[i])) return false;
  }
  return true;
}

}  // namespace

int GetLayerNames(AcDbDatabase* db, std::vector<std::u16string>& names) {
  names.clear();
  if (!db) return kStatusNotFound;
  AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
  if (!table) return kStatusNotFound;
  for (AcDbObjectId id : table->recordIds()) {
    AcDbObjectPointer<AcDbLayerTableRecord> layer(id, AcDb::kForRead);
    // One unreadable record ends the listing with kStatusNotFound and leaves the names gathered so
    // far in `names`.
    if (!layer) return kStatusNotFound;
    std::u16string name = layer->getName();
    if (!IsSignLayerName(name)) names.push_back(std::move(name));
  }
  return 0;
}

AcDbObjectId FindSignLayer(AcDbDatabase* db) {
  AcDbObjectId id;
  if (!db) return id;
  AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
  // A failed lookup leaves `id` null, which stands for "no seal layer".
  if (table) table->getAt(kSignLayerName, id);
  return id;
}

bool IsSignLayerLocked(AcDbDatabase* db) {
  const AcDbObjectId id = FindSignLayer(db);
  if (id.isNull()) return false;
  AcDbObjectPointer<AcDbLayerTableRecord> layer(id, AcDb::kForRead);
  return layer && layer->isLocked();
}

void SetSignLayerLocked(AcDbDatabase* db, bool locked) {
  if (!db) return;
  AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
  if (!table) return;
  for (AcDbObjectId id : table->recordIds()) {
    // Only the seal layer is opened for write, so no other layer is marked as changed.
    AcDbObjectPointer<AcDbLayerTableRecord> layer(id, AcDb::kForRead);
    if (layer && IsSignLayerName(layer->getName())) {
      // The layer is opened for write only when its flag actually changes, and the loop stops at
      // the first matching layer.
      if (layer->isLocked() != locked && layer->upgradeOpen() == Acad::eOk) layer->setIsLocked(locked);
      return;
    }
  }
}

// Does the same work on the working database; a null database does nothing.
void SetSignLayerLocked(bool locked) { SetSignLayerLocked(FetchWorkingDatabase(), locked); }

}  // namespace storage
