// Seal records as a drawing carries them: the stored data of a slot (record, zeros, signature)
// travels as a split-string chain in the XRecord SIGN_DICTn_XREC. The input's first byte
// chooses whether the chain gets an item the encoding never writes (a number among the texts,
// as a damaged or hostile drawing may hold), where, and which route the chain takes; the rest
// is the stored data.
//
// Most inputs take the direct route: the chain is decoded into the seal-data buffer and read as
// verification reads a slot (the record in the layout its version text selects, the signature
// bounds, every field, the record's picture). One input in eight takes the drawing route: the
// chain is stored in a new drawing's slot (the slot number from the flags) and as the list text
// "ExtraDie", and the slots are listed and read back through the storage's own readers. That
// route is slow (a stored record is a chain of tens of thousands of texts), hence the share.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/common/fuzz_input.h"
#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/frontend.h"
#include "integrity/change_lists.h"
#include "platform/picture/seal_picture.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/split_string.h"

namespace {

fuzzing::SilentFrontend g_frontend;

// Stores `chain` under `name` / `name` + "_XREC" in the current drawing's named objects.
void StoreChain(AcDbDatabase* db, const std::u16string& name, const AcResBufChain& chain) {
  AcDbDictionary* nod = nullptr;
  if (acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite) != Acad::eOk) std::abort();
  auto* slot = new AcDbDictionary();
  AcDbObjectId id;
  if (nod->setAt(name, slot, id) != Acad::eOk) std::abort();
  nod->close();
  auto* xrecord = new AcDbXrecord();
  if (slot->setAt(name + u"_XREC", xrecord, id) != Acad::eOk) std::abort();
  xrecord->setFromRbChain(chain);
  xrecord->close();
  slot->close();
}

void ReadRecord(const storage::SealRecord& record) {
  record.protectedLayers();
  record.imageRect();
  record.signName();
  record.signCode();
  record.signType();
  record.company();
  record.creditCode();
  record.signTime();
  record.keyText();
  record.validityStart();
  record.validityEnd();
  record.item5();
  record.digest();
  record.picturePath();
  record.bmpName();
  record.pngName();
  record.version();
  record.imageHandle();
  picture::SealPictureCells cells;
  picture::DecodeSealPicture(record.pictureData(), cells, nullptr);
}

// The direct route, the same steps as ReadSealData without the drawing around them.
void ReadDecodedChain(const AcResBufChain& chain) {
  std::vector<std::uint8_t> buffer(storage::kSealDataBufferSize, 0);
  const storage::SplitStringRead read = storage::DecodeSplitString(chain, buffer);
  if (read.bytes > buffer.size()) {
    std::fprintf(stderr, "split-string read claims %zu bytes in a %zu-byte buffer\n", read.bytes, buffer.size());
    std::abort();
  }
  if (!read.wellFormed) return;
  const storage::SealRecord record = storage::SealRecord::FromStoredData(buffer);
  const std::size_t length = record.signatureLength();
  const std::size_t start = record.layout().signatureOffset;
  if (length <= storage::kMaxSignatureLength && start + length <= read.bytes) ReadRecord(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setHostFrontend(&g_frontend);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string stored = input.Rest();

  AcResBufChain chain = storage::EncodeSplitString(
      std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
  if (flags & 1) {
    const std::size_t at = (flags >> 1) % (chain.size() + 1);
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), AcResBuf::makeInt(70, flags));
  }
  if ((flags & 0x0E) != 0x0E) {
    ReadDecodedChain(chain);
    return 0;
  }

  AcApDocument* document = acDocManagerPtr()->newDocument();
  if (document == nullptr) std::abort();
  const std::u16string slot = u"SIGN_DICT" + std::u16string(1, static_cast<char16_t>(u'0' + (flags >> 4) % 10));
  StoreChain(document->database(), slot, chain);
  StoreChain(document->database(), u"ExtraDie", chain);

  std::vector<std::u16string> names;
  storage::ListSealDictNames(names);
  for (const std::u16string& name : names) {
    storage::SealRecord record;
    std::vector<std::uint8_t> signature;
    if (storage::ReadSealData(name, record, signature) != 0) continue;
    if (signature.size() > storage::kMaxSignatureLength) {
      std::fprintf(stderr, "signature of %zu bytes was read\n", signature.size());
      std::abort();
    }
    ReadRecord(record);
  }
  std::u16string listText;
  if (storage::ReadListText(u"ExtraDie", listText) == Acad::eOk) {
    integrity::ParseErasedMap(listText);
    integrity::ParseModifiedList(listText);
  }
  acDocManagerPtr()->closeAll();
  return 0;
}
