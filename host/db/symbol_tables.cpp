/*
 * Looks up, adds and iterates symbol table records, stores layer properties in tags, and appends
 * entities to blocks. Names are decoded and encoded with the database's text codec when the object
 * is in a database. Lookups compare names with ASCII case ignored, by a linear scan over the
 * non-erased, loaded records. Appending an entity adds it to the database first, then links raster
 * images, fills in the layer, sets the owner, and records it in the block (and in the database's
 * entity list for model and paper space).
 */
#include "host/db/symbol_tables.h"

#include "host/db/database_impl.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_name.h"
#include "host/db/text_codec.h"

namespace {
cadhost::DatabaseImpl* implOf(const AcDbObject* o) {
  auto* s = o->objectId().slot();
  return s ? s->db : nullptr;
}
}  // namespace

std::u16string AcDbSymbolTableRecord::getName() const {
  auto t = view().text("", 2).value_or("");
  auto* db = implOf(this);
  // Outside a database each byte is widened to one char16_t.
  return db ? db->decodeText(t) : std::u16string(t.begin(), t.end());
}

Acad::ErrorStatus AcDbSymbolTableRecord::setName(std::u16string_view name) {
  auto* db = implOf(this);
  std::string raw = db ? db->encodeText(name) : cadhost::encodeFileText(name, true, "");
  setTagValue("", 2, raw);
  return Acad::eOk;
}

std::string_view AcDbSymbolTable::tableName() const { return view().text("", 2).value_or(""); }

AcDbObjectIdArray AcDbSymbolTable::recordIds() const {
  AcDbObjectIdArray out;
  // Skips erased ids and ids whose object is not loaded, so getAt can dereference every slot it
  // gets.
  for (auto id : records)
    if (!id.isErased() && id.slot() && id.slot()->object) out.push_back(id);
  return out;
}

Acad::ErrorStatus AcDbSymbolTable::getAt(std::u16string_view name, AcDbObjectId& id) const {
  // id is cleared first, so it is null on eKeyNotFound. When several records match, the first in
  // table order is returned.
  id = {};
  for (auto r : recordIds()) {
    auto* rec = dynamic_cast<AcDbSymbolTableRecord*>(r.slot()->object.get());
    if (rec && sameSymbolName(rec->getName(), name)) {
      id = r;
      return Acad::eOk;
    }
  }
  return Acad::eKeyNotFound;
}

bool AcDbSymbolTable::has(std::u16string_view name) const {
  AcDbObjectId id;
  return getAt(name, id) == Acad::eOk;
}

// The checks run in this order: write access, null record, empty name, taken name, no database.
// The record is added to the database only after all of them pass.
Acad::ErrorStatus AcDbSymbolTable::add(AcDbObjectId& id, AcDbSymbolTableRecord* record) {
  if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  if (!record) return Acad::eNullObjectPointer;
  if (record->getName().empty()) return Acad::eInvalidInput;
  if (has(record->getName())) return Acad::eDuplicateKey;
  AcDbDatabase* db = database();
  if (!db) return Acad::eNotInDatabase;
  if (auto es = db->addAcDbObject(id, record); es != Acad::eOk) return es;
  record->setOwnerId(objectId());
  records.push_back(id);
  return Acad::eOk;
}

AcDbLayerTableRecord::AcDbLayerTableRecord() {
  setDxfRecordName("LAYER");
  setRxClass(acrxFindClass("AcDbLayerTableRecord"));
  // The host's default layer: colour 7, continuous line type, plotted, default weight.
  cadhost::TextStore::Builder b;
  b.add(330, "0");
  b.add(100, "AcDbSymbolTableRecord");
  b.add(100, "AcDbLayerTableRecord");
  b.add(2, "");
  b.add(70, "0");
  b.add(62, "7");
  b.add(6, "Continuous");
  b.add(370, "-3");
  b.add(390, "0");
  mutableTags() = b.finish(textStore());
}

bool AcDbLayerTableRecord::isLocked() const { return (view().integer("", 70).value_or(0) & 4) != 0; }

Acad::ErrorStatus AcDbLayerTableRecord::setIsLocked(bool locked) {
  // The write check applies only once the record has an id, so a new record can be set up before
  // it is added.
  if (!objectId().isNull())
    if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  long long flags = view().integer("", 70).value_or(0);
  // Bit 4 of group 70 is the lock flag that isLocked reads; the other bits are kept.
  flags = locked ? (flags | 4) : (flags & ~4LL);
  setTagInt("", 70, flags);
  return Acad::eOk;
}

namespace {

// The object a handle group of a layer names, null when absent or unknown.
AcDbObjectId LayerReference(const AcDbLayerTableRecord& layer, int code) {
  AcDbDatabase* db = layer.database();
  const auto text = layer.view().text("AcDbLayerTableRecord", code);
  AcDbHandle handle;
  // Null when there is no database, the group is absent, the text is not hex, or the handle is
  // null or unknown to the database.
  if (!db || !text || !handle.fromHex(*text) || handle.isNull()) return AcDbObjectId();
  AcDbObjectId id;
  if (db->getAcDbObjectId(id, false, handle) != Acad::eOk) return AcDbObjectId();
  return id;
}

Acad::ErrorStatus SetLayerReference(AcDbLayerTableRecord& layer, int code, AcDbObjectId id) {
  // A null id is refused with eNullObjectId and leaves the tag as it was.
  if (id.isNull()) return Acad::eNullObjectId;
  layer.setTagValue("AcDbLayerTableRecord", code, id.handle().toHex());
  return Acad::eOk;
}

}  // namespace

AcDbObjectId AcDbLayerTableRecord::plotStyleNameId() const { return LayerReference(*this, 390); }

Acad::ErrorStatus AcDbLayerTableRecord::setPlotStyleName(AcDbObjectId id) {
  if (!objectId().isNull())
    if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  return SetLayerReference(*this, 390, id);
}

AcDbObjectId AcDbLayerTableRecord::materialId() const { return LayerReference(*this, 347); }

Acad::ErrorStatus AcDbLayerTableRecord::setMaterialId(AcDbObjectId id) {
  if (!objectId().isNull())
    if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  return SetLayerReference(*this, 347, id);
}

Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity) {
  if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  if (!entity) return Acad::eNullObjectPointer;
  AcDbDatabase* db = database();
  if (!db) return Acad::eNotInDatabase;
  if (!entity->objectId().isNull()) return Acad::eAlreadyInDb;
  auto* image = dynamic_cast<AcDbRasterImage*>(entity);
  // Images are refused before anything is added, so a failure leaves the database unchanged.
  if (image && !acdbRasterModuleLoaded()) return Acad::eImageModuleNotLoaded;
  if (auto es = db->addAcDbObject(id, entity); es != Acad::eOk) return es;
  // Linking comes after addAcDbObject because the reactor needs the image's handle.
  if (image && !image->imageDefId().isNull()) cadhost::linkRasterImage(db, image);
  // A new entity takes the current layer, as entities made by the host's commands do.
  auto layerTag = entity->view().text("AcDbEntity", 8);
  // A missing layer or layer "0" takes the current layer's name. If the current layer cannot be
  // opened, the tag stays as it was.
  if (!layerTag || *layerTag == "0") {
    AcDbLayerTableRecord* rec = nullptr;
    if (acdbOpenObject(rec, db->clayer(), AcDb::kForRead) == Acad::eOk) {
      std::u16string name = rec->getName();
      rec->close();
      entity->setTagValue("AcDbEntity", 8, db->impl().encodeText(name));
    }
  }
  entity->setOwnerId(objectId());
  entities.push_back(id);
  auto& impl = db->impl();
  // Only entities of model space and paper space go into the database's own entity list.
  if (objectId() == impl.modelSpace || objectId() == impl.paperSpace) impl.entities.push_back(id);
  return Acad::eOk;
}

// skip() runs at once, so a new iterator already stands on the first usable id.
AcDbIdIterator::AcDbIdIterator(AcDbObjectIdArray ids, bool skipErased) : ids_(std::move(ids)), skipErased_(skipErased) { skip(); }

void AcDbIdIterator::skip() {
  // Passes ids whose slot or object is missing, and erased ids when skipErased is set.
  while (pos_ < ids_.size() && (!ids_[pos_].slot() || !ids_[pos_].slot()->object || (skipErased_ && ids_[pos_].isErased())))
    ++pos_;
}

Acad::ErrorStatus AcDbIdIterator::getEntity(AcDbEntity*& entity, AcDb::OpenMode mode) const {
  return acdbOpenObject(entity, objectId(), mode);
}

std::unique_ptr<AcDbIdIterator> newIterator(const AcDbBlockTableRecord& block, bool skipErased) {
  // The id array is copied into the iterator, so entities appended later are not visited.
  return std::make_unique<AcDbIdIterator>(block.entities, skipErased);
}
std::unique_ptr<AcDbIdIterator> newIterator(const AcDbSymbolTable& table, bool skipErased) {
  return std::make_unique<AcDbIdIterator>(table.records, skipErased);
}
