/*
 * Keeps a dictionary's entries as a name-to-handle list parsed lazily from the object's DXF tags,
 * and writes that list back into the tags on demand. load() builds the cached list from the 3/350
 * and 3/360 tag pairs of the AcDbDictionary subclass on first use. Lookups and changes work only
 * on that cache, and changes set dirty_; they reach the tags only when syncTags() runs. Names are
 * decoded and encoded through the owning database's text conversions, so a dictionary outside a
 * database sees empty names.
 */
#include "host/db/dictionary.h"

#include "host/db/database_impl.h"
#include "host/db/symbol_name.h"

// A new dictionary has no 280 tag, so isHardOwner() is false and entries added to it use code 350.
AcDbDictionary::AcDbDictionary() {
  setDxfRecordName("DICTIONARY");
  setRxClass(acrxFindClass("AcDbDictionary"));
  cadhost::TextStore::Builder b;
  b.add(100, "AcDbDictionary");
  b.add(281, "1");
  mutableTags() = b.finish(textStore());
}

// loaded_ is set before parsing, so the tags are read at most once; tag changes made after that
// are not seen by the cache.
std::vector<AcDbDictionary::Entry>& AcDbDictionary::load() const {
  if (loaded_) return entries_;
  loaded_ = true;
  auto [b, e] = view().subclassRange("AcDbDictionary");
  const auto& t = tags();
  auto* slot = objectId().slot();
  // Only a 3 tag directly followed by a 350 or 360 tag makes an entry, and i then skips that
  // handle tag. For the tags 3 A, 350 1F, 3 B, 5 2, entry A gets handle 0x1F and B is dropped. An
  // unparsable handle becomes 0.
  for (std::size_t i = b; i + 1 < e; ++i) {
    if (t[i].code != 3) continue;
    const auto& next = t[i + 1];
    if (next.code != 350 && next.code != 360) continue;
    Entry entry;
    entry.name = slot && slot->db ? slot->db->decodeText(t[i].value()) : u"";
    entry.handle = cadhost::parseHex(next.value()).value_or(0);
    entry.code = next.code;
    entries_.push_back(std::move(entry));
    ++i;
  }
  return entries_;
}

Acad::ErrorStatus AcDbDictionary::getAt(std::u16string_view name, AcDbObjectId& id) const {
  id = {};
  auto* slot = objectId().slot();
  for (const auto& e : load()) {
    if (!sameSymbolName(e.name, name)) continue;
    // Without a database the first match fails, and a handle with no object behind it also reads
    // as absent.
    if (!slot || !slot->db) return Acad::eKeyNotFound;
    id = slot->db->idOf(e.handle);
    return id.isNull() ? Acad::eKeyNotFound : Acad::eOk;
  }
  return Acad::eKeyNotFound;
}

Acad::ErrorStatus AcDbDictionary::getAt(std::u16string_view name, AcDbObject*& obj, AcDb::OpenMode mode) const {
  obj = nullptr;
  AcDbObjectId id;
  if (auto es = getAt(name, id); es != Acad::eOk) return es;
  return acdbOpenObject(obj, id, mode);
}

bool AcDbDictionary::has(std::u16string_view name) const {
  for (const auto& e : load())
    if (sameSymbolName(e.name, name)) return true;
  return false;
}

bool AcDbDictionary::has(AcDbObjectId id) const {
  for (const auto& e : load())
    if (e.handle == id.handle().value() && !id.isNull()) return true;
  return false;
}

Acad::ErrorStatus AcDbDictionary::setAt(std::u16string_view name, AcDbObject* obj, AcDbObjectId& id) {
  if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  if (!obj) return Acad::eNullObjectPointer;
  if (name.empty()) return Acad::eInvalidInput;
  // The duplicate check runs before addAcDbObject, so a refused object is never taken into the
  // database and stays the caller's.
  if (has(name)) return Acad::eDuplicateKey;
  AcDbDatabase* db = database();
  if (!db) return Acad::eNotInDatabase;
  // An object already in a database keeps its id; a new one gets a handle and stays open for
  // write.
  if (obj->objectId().isNull()) {
    if (auto es = db->addAcDbObject(id, obj); es != Acad::eOk) return es;
  } else {
    id = obj->objectId();
  }
  // Only an object that was already in the database can hit this, since a newly added one gets a
  // fresh handle.
  if (id == objectId()) return Acad::eSelfReference;
  obj->setOwnerId(objectId());
  Entry e;
  e.name = std::u16string(name);
  e.handle = id.handle().value();
  e.code = isHardOwner() ? 360 : 350;
  // Appending keeps entries in insertion order; the tags themselves change only in syncTags().
  load().push_back(std::move(e));
  dirty_ = true;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbDictionary::remove(std::u16string_view name) {
  AcDbObjectId ignored;
  return remove(name, ignored);
}

Acad::ErrorStatus AcDbDictionary::remove(std::u16string_view name, AcDbObjectId& removedId) {
  if (auto es = assertWriteEnabled(); es != Acad::eOk) return es;
  auto& list = load();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!sameSymbolName(it->name, name)) continue;
    auto* slot = objectId().slot();
    // Only the first matching entry is removed, and the object itself is left in the database.
    removedId = slot && slot->db ? slot->db->idOf(it->handle) : AcDbObjectId();
    list.erase(it);
    dirty_ = true;
    return Acad::eOk;
  }
  return Acad::eKeyNotFound;
}

unsigned int AcDbDictionary::numEntries() const { return static_cast<unsigned int>(load().size()); }

std::vector<std::pair<std::u16string, AcDbObjectId>> AcDbDictionary::entries() const {
  std::vector<std::pair<std::u16string, AcDbObjectId>> out;
  auto* slot = objectId().slot();
  for (const auto& e : load()) out.emplace_back(e.name, slot && slot->db ? slot->db->idOf(e.handle) : AcDbObjectId());
  return out;
}

bool AcDbDictionary::isHardOwner() const { return view().integer("AcDbDictionary", 280).value_or(0) == 1; }

void AcDbDictionary::syncTags() {
  if (!dirty_) return;
  // Keep everything before the first entry and after the last; put the entries between.
  auto [b, e] = view().subclassRange("AcDbDictionary");
  auto& t = mutableTags();
  // first and last span the entry tags: for the tags 100, 281, 3 A, 350 1F, first is 2 and last is
  // 4.
  std::size_t first = e, last = b;
  for (std::size_t i = b; i < e; ++i) {
    if (t[i].code == 3 || t[i].code == 350 || t[i].code == 360) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  // With no entry tags, last would stay at b, below first, and tags b..e would be copied twice;
  // setting both to e puts the entries at the end of the subclass.
  if (first == e) first = last = e;
  auto* slot = objectId().slot();
  cadhost::TextStore::Builder bl;
  for (const auto& entry : entries_) {
    bl.add(3, slot && slot->db ? slot->db->encodeText(entry.name) : std::string());
    bl.add(entry.code, AcDbHandle(entry.handle).toHex());
  }
  auto fresh = bl.finish(textStore());
  cadhost::TagList out(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(first));
  out.insert(out.end(), fresh.begin(), fresh.end());
  // Any non-entry tags lying between the first and the last entry tag are dropped here.
  out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(last), t.end());
  t = std::move(out);
  dirty_ = false;
}
