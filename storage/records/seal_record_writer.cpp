#include "storage/records/seal_record_writer.h"

#include <ctime>
#include <vector>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/runtime/editor.h"
#include "integrity/change_lists.h"
#include "support/helpers.h"
#include "storage/placement/seal_image.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_status.h"
#include "storage/records/split_string.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

// Copies the information items into the record. Items are counted from 1; an empty item
// leaves its field as it was (empty in the fresh record the sign command starts each seal from).
void FillInformation(std::u16string_view info, SealRecord& record) {
  auto item = [&](int n) { return getField(info, u'@', n); };
  auto put = [&](TextField field, int n) {
    const std::u16string text = item(n);
    if (!text.empty()) record.setText(field, text);
  };
  put(record_field::kSignCode, 1);
  if (const std::u16string kind = item(2); !kind.empty())
    record.setText(record_field::kSignType, sealKindName(static_cast<std::int32_t>(integrity::ReadListNumber(kind))));
  if (const std::u16string number = item(5); !number.empty())
    record.setItem5(static_cast<std::int32_t>(integrity::ReadListNumber(number)));
  put(record_field::kSignName, 6);
  put(record_field::kCompany, 8);
  put(record_field::kCreditCode, 9);
  put(record.layout().validityStart, 10);
  put(record.layout().validityEnd, 11);
}

// Takes back a placed picture when its record cannot be stored; the seal layer is locked
// again afterwards, as it is after every change the storage makes.
void WithdrawSealImage(AcDbDatabase* db, std::u16string_view name, const SealRecord& record) {
  AcDbObjectId erased;
  const SignLayerUnlocked unlocked(db);
  EraseSealImage(db, record.picturePath(), SealImageKey(name), erased, record);
}

// Takes back the placed picture when the guard goes without keep(): every way out before the
// record is stored withdraws it.
class PlacedPicture {
 public:
  PlacedPicture(AcDbDatabase* db, std::u16string_view name, const SealRecord& record)
      : db_(db), name_(name), record_(record) {}
  ~PlacedPicture() {
    if (!kept_) WithdrawSealImage(db_, name_, record_);
  }
  PlacedPicture(const PlacedPicture&) = delete;
  PlacedPicture& operator=(const PlacedPicture&) = delete;
  void keep() { kept_ = true; }

 private:
  AcDbDatabase* db_;
  std::u16string_view name_;
  const SealRecord& record_;
  bool kept_ = false;
};

// The seal's slot dictionary under `name` in the named-objects dictionary, added when missing.
Acad::ErrorStatus OpenSealSlot(AcDbDictionary& nod, std::u16string_view name, AcDbObjectPointer<AcDbDictionary>& slot) {
  AcDbObjectId slotId;
  Acad::ErrorStatus es = nod.getAt(name, slotId);
  if (es == Acad::eOk) return slot.open(slotId, AcDb::kForWrite);
  if (es != Acad::eKeyNotFound) return es;
  slot.acquire(new AcDbDictionary());
  es = nod.setAt(name, slot.get(), slotId);
  if (es != Acad::eOk) slot.reset();
  return es;
}

// Adds the XRecord holding `block` to the slot; a record already there is left as it is.
Acad::ErrorStatus AddRecordXrecord(AcDbDictionary& slot, const std::u16string& xrecName, std::span<const std::uint8_t> block) {
  AcDbObjectId xrecId;
  Acad::ErrorStatus es = slot.getAt(xrecName, xrecId);
  if (es != Acad::eKeyNotFound) return es;
  AcDbObjectPointer<AcDbXrecord> xrec;
  xrec.acquire(new AcDbXrecord());
  es = slot.setAt(xrecName, xrec.get(), xrecId);
  if (es == Acad::eOk) es = xrec->setFromRbChain(EncodeSplitString(block));
  return es;
}

}  // namespace

StorageStatus WriteSealRecord(const SealRecordInput& input, SealRecord& record) {
  if (input.signature.size() > kMaxSignatureLength || record.isEarliestLayout())
    return StorageStatus::Host(Acad::eInvalidInput);
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) return kStatusNoDatabase;
  CurrentLayerKept layer(db);
  const std::u16string xrecName = XrecName(input.name);

  // A seal without its picture could never be revoked (revocation finds the seal by its
  // picture), so nothing is stored when the picture is not placed.
  const StorageStatus placed = CreateSealPicture(input.insertionPoint, input.secondPoint, db, SealImageKey(input.name),
                                                 record, input.picture, input.pictureFolder);
  if (!placed.ok()) {
    acedAlert(placed == kStatusPictureFailed ? u"章模文件不存在或出错!" : u"章模图像无法放入图纸!");
    return placed;
  }
  PlacedPicture picture(db, input.name, record);

  AcDbObjectPointer<AcDbDictionary> nod;
  if (WithDocumentLocked([&] { return nod.open(db->namedObjectsDictionaryId(), AcDb::kForWrite); }) != Acad::eOk)
    return kStatusNotFound;

  record.setSignTime(static_cast<std::int64_t>(std::time(nullptr)));
  record.setKeyText(input.keyText);
  record.setSignatureLength(static_cast<std::uint32_t>(input.signature.size()));
  record.setVersion(kRecordVersion);
  FillInformation(input.sealInfo, record);

  // The stored block: record, zeros up to twice its size, signature, as many zeros again.
  const std::size_t blockSize = 2 * (kSealRecordSize + input.signature.size());
  std::vector<std::uint8_t> block(kSealDataBufferSize, 0);
  std::copy(record.bytes().begin(), record.bytes().end(), block.begin());
  std::copy(input.signature.begin(), input.signature.end(), block.begin() + kSignatureOffset);

  SendImageFrameCommands();

  AcDbObjectPointer<AcDbDictionary> slot;
  Acad::ErrorStatus es = OpenSealSlot(*nod.get(), input.name, slot);
  nod.reset();
  if (es != Acad::eOk) return StorageStatus::Host(es);
  es = AddRecordXrecord(*slot.get(), xrecName, std::span(block).first(blockSize));
  slot.reset();
  if (es != Acad::eOk) return StorageStatus::Host(es);
  picture.keep();

  // The file gets the drawing as the user finds it after the command: the seal layer locked
  // and image frames hidden (the queued frame commands run only after the save).
  if (input.beforeSave) input.beforeSave(db, record);
  const Acad::ErrorStatus restored = layer.restore();
  SetSignLayerLocked(db, true);
  HideImageFrames(db);
  if (SaveDrawing(db) != Acad::eOk) return kStatusSaveFailed;
  return StorageStatus::Host(restored);
}

}  // namespace storage
