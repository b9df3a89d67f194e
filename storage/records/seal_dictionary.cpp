#include "storage/records/seal_dictionary.h"

#include <string>
#include <vector>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/runtime/editor.h"
#include "storage/placement/seal_image.h"
#include "storage/records/seal_extension_store.h"
#include "storage/records/seal_record.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

std::u16string SlotName(int n) {
  // The number is formatted as narrow decimal text and widened, as slot names always were.
  std::string digits = std::to_string(n);
  return std::u16string(kSealDictPrefix) + std::u16string(digits.begin(), digits.end());
}

// Opens the dictionary entry `name` of `parent` as a dictionary.
Acad::ErrorStatus OpenChildDictionary(const AcDbDictionary* parent, std::u16string_view name, AcDbDictionary*& child,
                                      AcDb::OpenMode mode) {
  child = nullptr;
  AcDbObjectId id;
  if (Acad::ErrorStatus es = parent->getAt(name, id); es != Acad::eOk) return es;
  return acdbOpenObject(child, id, mode);
}

bool SlotOccupied(AcDbDatabase* db, std::u16string_view name) {
  AcDbObjectPointer<AcDbDictionary> nod(db->namedObjectsDictionaryId(), AcDb::kForRead);
  if (!nod) return false;
  AcDbDictionary* slot = nullptr;
  if (OpenChildDictionary(nod.get(), name, slot, AcDb::kForRead) != Acad::eOk) return false;
  const bool has = slot->has(XrecName(name));
  slot->close();
  return has;
}

// Removes `name` + "_XREC" from the slot dictionary `name`. `beforeRemoval` runs once the entry
// is known to exist; a non-zero status from it stops the removal.
template <class Before, class OnFailure>
int RemoveXrecEntry(std::u16string_view name, Before&& beforeRemoval, OnFailure&& onFailure,
                    bool withExtension = false) {
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) return kStatusNoDatabase;
  const AcDbObjectId layer = db->clayer();
  AcDbDictionary* nod = nullptr;
  Acad::ErrorStatus es =
      WithDocumentLocked([&] { return acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite); });
  if (es != Acad::eOk) return es;
  AcDbObjectId slotId;
  es = nod->getAt(name, slotId);
  nod->close();
  if (es != Acad::eOk) return Acad::eKeyNotFound;
  const std::u16string xrec = XrecName(name);
  {
    AcDbObjectPointer<AcDbDictionary> slot(slotId, AcDb::kForRead);
    if (!slot) return slot.openStatus();
    AcDbObjectId xrecId;
    if (es = slot->getAt(xrec, xrecId); es != Acad::eOk) return es;
  }
  // The picture goes first, with the dictionaries closed, because its removal opens other
  // objects of the drawing.
  if (int before = beforeRemoval(db); before != 0) {
    RestoreCurrentLayer(db, layer);
    return before;
  }
  AcDbObjectId removedId;
  {
    AcDbObjectPointer<AcDbDictionary> slot(slotId, AcDb::kForWrite);
    es = slot ? slot->remove(xrec, removedId) : slot.openStatus();
  }
  // Out of its dictionary the record belongs to nothing; it is erased, not left behind.
  if (es == Acad::eOk) EraseObject(removedId);
  // The seal's content extension goes with its record (none is fine: older seals have none).
  if (es == Acad::eOk && withExtension) RemoveSealExtension(db, name);
  if (es != Acad::eOk) onFailure(es);
  const int restored = RestoreCurrentLayer(db, layer);
  // A failed removal is reported as such even when the layer came back; nothing is saved then.
  if (es != Acad::eOk) return es;
  if (SaveDrawing(db) != Acad::eOk) return kStatusSaveFailed;
  return restored;
}

}  // namespace

bool SealRecordExists(std::u16string_view name) {
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) {
    acedAlert(u"Cad数据库出错!");
    return false;
  }
  return SlotOccupied(db, name);
}

std::u16string NextFreeSealDictName() {
  for (int n = 0; n < kSealLimit; ++n) {
    std::u16string name = SlotName(n);
    if (!SealRecordExists(name)) return name;
  }
  return {};
}

void ListSealDictNames(std::vector<std::u16string>& names) {
  names.clear();
  for (int n = 0; n < kSealLimit; ++n) {
    std::u16string name = SlotName(n);
    if (SealRecordExists(name)) names.push_back(std::move(name));
  }
}

Acad::ErrorStatus ReadRecordData(std::u16string_view dictName, std::u16string_view xrecName,
                                 std::span<std::uint8_t> destination, SplitStringRead* read) {
  if (read) *read = {};
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) return kStatusNoDatabase;
  AcDbObjectPointer<AcDbDictionary> nod(db->namedObjectsDictionaryId(), AcDb::kForRead);
  if (!nod) return nod.openStatus();
  AcDbDictionary* dict = nullptr;
  if (Acad::ErrorStatus es = OpenChildDictionary(nod.get(), dictName, dict, AcDb::kForRead); es != Acad::eOk)
    return es;
  AcDbObjectId xrecId;
  Acad::ErrorStatus es = dict->getAt(xrecName, xrecId);
  dict->close();
  if (es != Acad::eOk) return es;
  AcDbObjectPointer<AcDbXrecord> xrec(xrecId, AcDb::kForRead);
  if (!xrec) return xrec.openStatus();
  // Decoded item by item: verifying a drawing reads every seal's chain of tens of thousands
  // of items, and holding each chain whole would cost more than decoding it.
  SplitStringDecoder decoder(destination);
  es = xrec->visitRbChain([&decoder](const AcResBuf& item, std::size_t count) { decoder.add(item, count); });
  const SplitStringRead result = decoder.finish(es == Acad::eOk);
  if (es != Acad::eOk) return es;
  if (read) *read = result;
  return result.wellFormed ? Acad::eOk : Acad::eInvalidInput;
}

Acad::ErrorStatus ReadListText(std::u16string_view dictName, std::u16string& text) {
  text.clear();
  std::vector<std::uint8_t> buffer(kListTextBufferSize, 0);
  Acad::ErrorStatus es = ReadRecordData(dictName, XrecName(dictName), buffer);
  if (es != Acad::eOk) return es;
  for (std::size_t at = 0; at + 1 < buffer.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(buffer[at] | (buffer[at + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return Acad::eOk;
}

int WriteTextRecord(std::u16string_view name, const std::u16string* text) {
  if (!text) return kStatusNoText;
  if (SealRecordExists(name)) return kStatusAlreadyExists;
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) return kStatusNoDatabase;
  const AcDbObjectId layer = db->clayer();
  AcDbDictionary* nod = nullptr;
  if (WithDocumentLocked([&] { return acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite); }) !=
      Acad::eOk)
    return kStatusNotFound;
  AcDbDictionary* dict = nullptr;
  Acad::ErrorStatus es = OpenChildDictionary(nod, name, dict, AcDb::kForWrite);
  if (es == Acad::eKeyNotFound) {
    dict = new AcDbDictionary();
    AcDbObjectId id;
    es = nod->setAt(name, dict, id);
    if (es != Acad::eOk) {
      delete dict;
      dict = nullptr;
    }
  }
  nod->close();
  if (es != Acad::eOk) return es;

  const std::u16string xrecName = XrecName(name);
  const std::u16string& units = *text;
  std::vector<std::uint8_t> bytes(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  const AcResBufChain chain = EncodeSplitString(bytes);
  es = PutXrecordChain(dict, xrecName, chain);
  dict->close();
  if (es != Acad::eOk) return es;
  const int restored = RestoreCurrentLayer(db, layer);
  if (SaveDrawing(db) != Acad::eOk) return kStatusSaveFailed;
  return restored;
}

int RemoveTextRecord(std::u16string_view name) {
  return RemoveXrecEntry(
      name, [](AcDbDatabase*) { return 0; }, [](Acad::ErrorStatus) { acedAlert(u"撤销扩展字典出错！"); });
}

int RemoveSealRecord(std::u16string_view name, AcDbObjectId& erasedImage) {
  erasedImage = AcDbObjectId();
  return RemoveXrecEntry(
      name,
      [&](AcDbDatabase* db) {
        // The record tells which image entity is the seal's; a record that cannot be read
        // leaves an empty record, whose handle matches no entity.
        std::vector<std::uint8_t> data(kSealRecordSize * 2, 0);
        ReadRecordData(name, XrecName(name), data);
        const SealRecord record = SealRecord::FromStoredData(data);
        return RemoveSealImage(db, SealImageKey(name), record, erasedImage);
      },
      [](Acad::ErrorStatus es) {
        acedAlert(es == kStatusPictureFailed ? u"章模文件不存在或出错!" : u"撤章失败!");
      },
      true);
}

}  // namespace storage
