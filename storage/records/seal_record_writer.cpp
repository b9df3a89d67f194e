#include "storage/records/seal_record_writer.h"

#include <ctime>
#include <vector>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/runtime/editor.h"
#include "integrity/change_lists.h"
#include "support/helpers.h"
#include "storage/records/seal_status.h"
#include "storage/records/split_string.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

// Copies the information items into the record. Items are counted from 1; an empty item
// keeps what the field held, because the sign command reuses one record for every seal.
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

}  // namespace

int WriteSealRecord(const SealRecordInput& input, SealRecord& record) {
  if (input.signature.size() > kMaxSignatureLength || record.isEarliestLayout()) return Acad::eInvalidInput;
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db) return kStatusNoDatabase;
  const AcDbObjectId layer = db->clayer();
  const std::u16string xrecName = XrecName(input.name);

  if (CreateSealPicture(input.insertionPoint, input.secondPoint, db, SealImageKey(input.name), record, input.picture,
                        input.pictureFolder) == kStatusPictureFailed)
    acedAlert(u"章模文件不存在或出错!");

  AcDbDictionary* nod = nullptr;
  if (WithDocumentLocked([&] { return acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite); }) !=
      Acad::eOk)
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

  AcDbDictionary* slot = nullptr;
  AcDbObjectId slotId;
  Acad::ErrorStatus es = nod->getAt(input.name, slotId);
  if (es == Acad::eOk) {
    es = acdbOpenObject(slot, slotId, AcDb::kForWrite);
  } else if (es == Acad::eKeyNotFound) {
    slot = new AcDbDictionary();
    es = nod->setAt(input.name, slot, slotId);
    if (es != Acad::eOk) {
      delete slot;
      slot = nullptr;
    }
  }
  nod->close();
  if (es != Acad::eOk) return es;

  AcDbObjectId xrecId;
  es = slot->getAt(xrecName, xrecId);
  if (es == Acad::eKeyNotFound) {
    auto* xrec = new AcDbXrecord();
    es = slot->setAt(xrecName, xrec, xrecId);
    if (es == Acad::eOk) {
      es = xrec->setFromRbChain(EncodeSplitString(std::span(block).first(blockSize)));
      xrec->close();
    } else {
      delete xrec;
    }
  }
  slot->close();

  const int restored = RestoreCurrentLayer(db, layer);
  SaveDrawing(db);
  return es != Acad::eOk ? es : restored;
}

}  // namespace storage
