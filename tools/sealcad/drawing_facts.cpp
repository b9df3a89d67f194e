/*
 * Reads facts from an open drawing through the host database API. Both functions open objects for
 * reading only and return an empty list for a null database or for a table or dictionary that does
 * not open.
 */
#include "tools/sealcad/drawing_facts.h"

#include <string>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/object.h"
#include "host/db/symbol_tables.h"

std::vector<std::u16string> OccupiedSealSlots(AcDbDatabase* db) {
  std::vector<std::u16string> slots;
  if (db == nullptr) return slots;
  AcDbObjectPointer<AcDbDictionary> nod(db->namedObjectsDictionaryId(), AcDb::kForRead);
  if (!nod) return slots;
  // Every n from 0 to 99 is tried and missing entries are skipped, so gaps are allowed; n = 7
  // builds "SIGN_DICT7" by widening the ASCII digits of to_string one by one.
  for (int n = 0; n < 100; ++n) {
    std::u16string name = u"SIGN_DICT";
    for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
    AcDbObjectId id;
    if (nod->getAt(name, id) != Acad::eOk) continue;
    AcDbObjectPointer<AcDbDictionary> slot(id, AcDb::kForRead);
    // A dictionary of the slot's name without its "_XREC" entry does not count as occupied.
    if (slot && slot->has(name + u"_XREC")) slots.push_back(name);
  }
  return slots;
}

std::vector<std::u16string> SigningDialogLayers(AcDbDatabase* db) {
  std::vector<std::u16string> names;
  if (db == nullptr) return names;
  AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
  if (!table) return names;
  // Rows that do not open are skipped, so the order of the remaining names follows the table
  // iterator.
  for (auto it = newIterator(*table.get()); !it->done(); it->step()) {
    AcDbObjectPointer<AcDbLayerTableRecord> layer(it->objectId(), AcDb::kForRead);
    if (!layer) continue;
    std::u16string name = layer->getName();
    // Only an exact, case-sensitive match of the seal layer's name is left out.
    if (name != u"SignImgLayer") names.push_back(std::move(name));
  }
  return names;
}
