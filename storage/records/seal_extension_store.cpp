/*
 * Keeps each seal's extension and signature bytes as an XRecord, keyed by slot, in a dictionary
 * hung off the named-objects dictionary. Writing turns each byte span into a count item plus
 * uppercase hex chunks. Reading feeds the XRecord's items through ChainReader, which accepts only
 * marker, count, chunks, count, chunks, in that order. Each function finds the dictionary through
 * ExtensionDictionary, and only the write creates it.
 */
#include "storage/records/seal_extension_store.h"

#include <algorithm>

#include "host/db/dictionary.h"
#include "host/db/xrecord.h"
#include "platform/os/hex.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

constexpr std::size_t kChunk = 127;

// The count item comes first, then one 310 item per started chunk: 300 bytes give chunks of 127,
// 127 and 46 bytes. An empty span gives the count alone, which reads back as an empty part.
void AppendChunks(AcResBufChain& chain, int countCode, std::span<const std::uint8_t> bytes) {
  chain.push_back(AcResBuf::makeInt(countCode, static_cast<long long>(bytes.size())));
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::string hex =
        platform::HexText(bytes.subspan(at, std::min(kChunk, bytes.size() - at)), platform::HexCase::kUpper);
    chain.push_back(AcResBuf::makeText(310, std::u16string(hex.begin(), hex.end())));
  }
}

// Either case is accepted; -1 makes the reader refuse the chunk.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Reads the chain item by item: the marker, a count, its chunks, a second count, its chunks.
class ChainReader {
 public:
  ChainReader(std::vector<std::uint8_t>& extension, std::vector<std::uint8_t>& signature)
      : out_{&extension, &signature} {}
  // Each repeat counts as one more item; after the first failure the rest are skipped.
  void Take(const AcResBuf& item, std::size_t repeats) {
    for (std::size_t r = 0; r < repeats && ok_; ++r) Step(item);
  }
  // Stage 4 comes only after the second count, so a chain that ends inside the extension's chunks
  // fails.
  bool Done() const { return ok_ && stage_ == 4 && out_[1]->size() == counts_[1]; }

 private:
  void Step(const AcResBuf& item) {
    if (stage_ == 0) {
      ok_ = item.restype == 1 && item.text == kExtensionDictName;
      stage_ = 1;
      return;
    }
    const std::size_t part = stage_ <= 2 ? 0 : 1;
    if (stage_ == 1 || stage_ == 3) {  // a count
      ok_ = item.restype == (part == 0 ? 90 : 91) && item.integer >= 0;
      counts_[part] = static_cast<std::uint64_t>(item.integer);
      ++stage_;
      return;
    }
    // A non-chunk item at stage 2 ends the extension: its byte total must equal the first count,
    // and the same item is then re-read as the second count. At stage 4 such an item fails, so
    // nothing may follow the signature.
    if (item.restype != 310) {  // the chunks ended: the next count, or the end
      ok_ = stage_ == 2 && out_[0]->size() == counts_[0];
      stage_ = 3;
      if (ok_) Step(item);
      return;
    }
    const std::u16string& hex = item.text;
    // Checked before decoding so a part never outgrows its count: with a count of 1, "ABAB" is
    // refused.
    if (hex.size() % 2 != 0 || out_[part]->size() + hex.size() / 2 > counts_[part]) {
      ok_ = false;
      return;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) {
        ok_ = false;
        return;
      }
      out_[part]->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
  }

  std::vector<std::uint8_t>* out_[2];
  std::uint64_t counts_[2] = {0, 0};
  int stage_ = 0;  // 0 marker, 1 first count, 2 its chunks, 3 second count, 4 its chunks
  bool ok_ = true;
};

AcDbObjectId ExtensionDictionary(AcDbDatabase* db) {
  AcDbObjectPointer<AcDbDictionary> nod(db->namedObjectsDictionaryId(), AcDb::kForRead);
  AcDbObjectId id;
  // A null id tells every caller that the dictionary does not exist yet.
  if (!nod || nod->getAt(kExtensionDictName, id) != Acad::eOk) return {};
  return id;
}

}  // namespace

Acad::ErrorStatus WriteSealExtension(AcDbDatabase* db, std::u16string_view slot,
                                     std::span<const std::uint8_t> extension, std::span<const std::uint8_t> signature) {
  if (db == nullptr) return Acad::eNullObjectPointer;
  AcResBufChain chain;
  chain.push_back(AcResBuf::makeText(1, kExtensionDictName));
  AppendChunks(chain, 90, extension);
  AppendChunks(chain, 91, signature);

  AcDbObjectId dictId = ExtensionDictionary(db);
  // After setAt the new dictionary is database-resident and is closed below; only when setAt fails
  // is it still ours to delete.
  if (dictId.isNull()) {
    AcDbDictionary* nod = nullptr;
    Acad::ErrorStatus es =
        WithDocumentLocked([&] { return acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite); });
    if (es != Acad::eOk) return es;
    auto* dict = new AcDbDictionary();
    es = nod->setAt(kExtensionDictName, dict, dictId);
    nod->close();
    if (es != Acad::eOk) {
      delete dict;
      return es;
    }
    dict->close();
  }
  AcDbDictionary* dict = nullptr;
  Acad::ErrorStatus es = WithDocumentLocked([&] { return acdbOpenObject(dict, dictId, AcDb::kForWrite); });
  if (es != Acad::eOk) return es;
  // As the test shows, writing a slot that already has a record replaces it.
  es = PutXrecordChain(dict, slot, chain);
  dict->close();
  return es;
}

Acad::ErrorStatus ReadSealExtension(AcDbDatabase* db, std::u16string_view slot, std::vector<std::uint8_t>& extension,
                                    std::vector<std::uint8_t>& signature) {
  // Cleared first, so every failing return leaves both outputs empty.
  extension.clear();
  signature.clear();
  if (db == nullptr) return Acad::eNullObjectPointer;
  const AcDbObjectId dictId = ExtensionDictionary(db);
  if (dictId.isNull()) return Acad::eKeyNotFound;
  AcDbObjectId xrecId;
  {
    AcDbObjectPointer<AcDbDictionary> dict(dictId, AcDb::kForRead);
    if (!dict) return Acad::eKeyNotFound;
    if (dict->getAt(slot, xrecId) != Acad::eOk) return Acad::eKeyNotFound;
  }
  AcDbObjectPointer<AcDbXrecord> xrec(xrecId, AcDb::kForRead);
  if (!xrec) return xrec.openStatus();
  ChainReader reader(extension, signature);
  if (xrec->visitRbChain([&](const AcResBuf& item, std::size_t repeats) { reader.Take(item, repeats); }) !=
          Acad::eOk ||
      !reader.Done()) {
    extension.clear();
    signature.clear();
    return Acad::eInvalidInput;
  }
  return Acad::eOk;
}

Acad::ErrorStatus RemoveSealExtension(AcDbDatabase* db, std::u16string_view slot) {
  if (db == nullptr) return Acad::eNullObjectPointer;
  const AcDbObjectId dictId = ExtensionDictionary(db);
  if (dictId.isNull()) return Acad::eKeyNotFound;
  AcDbObjectId removed;
  Acad::ErrorStatus es;
  {
    AcDbObjectPointer<AcDbDictionary> dict(dictId, AcDb::kForWrite);
    if (!dict) return dict.openStatus();
    es = dict->remove(slot, removed);
  }
  // Erased only after the block has closed the dictionary; the dictionary itself stays, even when
  // empty.
  if (es == Acad::eOk) EraseObject(removed);
  return es;
}

std::vector<std::u16string> ListSealExtensions(AcDbDatabase* db) {
  std::vector<std::u16string> names;
  if (db == nullptr) return names;
  const AcDbObjectId dictId = ExtensionDictionary(db);
  if (dictId.isNull()) return names;
  AcDbObjectPointer<AcDbDictionary> dict(dictId, AcDb::kForRead);
  if (!dict) return names;
  for (const auto& [name, id] : dict->entries()) names.push_back(name);
  return names;
}

}  // namespace storage
