#include "tests/hostile/hostile_drawings.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/object.h"
#include "host/db/xrecord.h"
#include "storage/records/seal_record.h"
#include "storage/records/split_string.h"
#include "support/helpers.h"
#include "tests/testing/shell_helpers.h"

namespace hostile {
namespace {

namespace fs = std::filesystem;

using sealtest::slurp;

// Opens the object named `name` in dictionary `dictId`; null when absent.
template <typename T>
T* OpenEntry(AcDbObjectId dictId, std::u16string_view name, AcDb::OpenMode mode) {
  AcDbDictionary* dict = nullptr;
  if (acdbOpenObject(dict, dictId, AcDb::kForRead) != Acad::eOk) return nullptr;
  AcDbObjectId id;
  const bool found = dict->getAt(name, id) == Acad::eOk;
  dict->close();
  T* object = nullptr;
  if (!found || acdbOpenObject(object, id, mode) != Acad::eOk) return nullptr;
  return object;
}

// Adds `object` to dictionary `dictId` under `name`, replacing any entry.
bool AddEntry(AcDbObjectId dictId, std::u16string_view name, AcDbObject* object) {
  AcDbDictionary* dict = nullptr;
  if (acdbOpenObject(dict, dictId, AcDb::kForWrite) != Acad::eOk) return false;
  AcDbObjectId id;
  const bool ok = dict->setAt(name, object, id) == Acad::eOk;
  dict->close();
  if (ok) object->close();
  return ok;
}

// A new dictionary `name` in the named-object dictionary holding an XRecord `xrecName` with `chain`.
bool AddRecordDictionary(AcDbDatabase& db, std::u16string_view name, std::u16string_view xrecName,
                         const AcResBufChain& chain) {
  auto* dict = new AcDbDictionary;
  AcDbObjectId dictId;
  {
    AcDbDictionary* nod = nullptr;
    if (acdbOpenObject(nod, db.namedObjectsDictionaryId(), AcDb::kForWrite) != Acad::eOk) return false;
    const bool ok = nod->setAt(name, dict, dictId) == Acad::eOk;
    nod->close();
    if (!ok) return false;
    dict->close();
  }
  if (xrecName.empty()) return true;
  auto* xrec = new AcDbXrecord;
  xrec->setFromRbChain(chain);
  return AddEntry(dictId, xrecName, xrec);
}

AcResBufChain SealChain(AcDbDatabase& db) {
  AcResBufChain chain;
  auto* dict = OpenEntry<AcDbDictionary>(db.namedObjectsDictionaryId(), u"SIGN_DICT0", AcDb::kForRead);
  if (!dict) return chain;
  const AcDbObjectId dictId = dict->objectId();
  dict->close();
  if (auto* xrec = OpenEntry<AcDbXrecord>(dictId, u"SIGN_DICT0_XREC", AcDb::kForRead)) {
    xrec->rbChain(chain);
    xrec->close();
  }
  return chain;
}

bool SetSealChain(AcDbDatabase& db, const AcResBufChain& chain) {
  auto* dict = OpenEntry<AcDbDictionary>(db.namedObjectsDictionaryId(), u"SIGN_DICT0", AcDb::kForRead);
  if (!dict) return false;
  const AcDbObjectId dictId = dict->objectId();
  dict->close();
  auto* xrec = OpenEntry<AcDbXrecord>(dictId, u"SIGN_DICT0_XREC", AcDb::kForWrite);
  if (!xrec) return false;
  const bool ok = xrec->setFromRbChain(chain) == Acad::eOk;
  xrec->close();
  return ok;
}

// Rewrites the seal record of SIGN_DICT0 through `edit`; the signature stays as it was.
bool EditRecord(AcDbDatabase& db, const std::function<void(storage::SealRecord&)>& edit) {
  const AcResBufChain chain = SealChain(db);
  std::vector<std::uint8_t> data(2 * (73736 + 102400), 0);
  const storage::SplitStringRead read = storage::DecodeSplitString(chain, data);
  if (!read.wellFormed || read.bytes == 0) return false;
  data.resize(read.bytes);
  storage::SealRecord record = storage::SealRecord::FromStoredData(data);
  edit(record);
  const auto bytes = record.bytes();
  std::copy(bytes.begin(), bytes.end(), data.begin());
  return SetSealChain(db, storage::EncodeSplitString(data));
}

AcResBufChain TextChain(const std::string& ascii) {
  std::vector<std::uint8_t> bytes;
  for (char c : ascii) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  return storage::EncodeSplitString(bytes);
}

// Adds `count` empty dictionaries "SIGN_DICT<first>"... to the named-object dictionary by
// editing the drawing's text: going through the database would cost a name comparison with
// every entry so far for each new one. The new objects take handles above every handle in use
// (the reader raises the handle seed past them). Empty when the text has no OBJECTS section
// starting with the named-object dictionary.
std::string WithSlotDictionaries(const std::string& text, int first, int count) {
  const std::string start = "\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\n";
  const std::size_t nodAt = text.find(start);
  if (nodAt == std::string::npos) return {};
  const std::size_t handleAt = nodAt + start.size();
  const std::string nod = text.substr(handleAt, text.find('\n', handleAt) - handleAt);
  const std::size_t nodEnd = text.find("\n  0\n", handleAt);
  if (nodEnd == std::string::npos) return {};
  std::string entries, objects;
  for (int n = 0; n < count; ++n) {
    char handle[24];
    std::snprintf(handle, sizeof handle, "%X", 0x1000000 + n);
    entries += "\n  3\nSIGN_DICT" + std::to_string(first + n) + "\n350\n" + handle;
    objects += "\n  0\nDICTIONARY\n  5\n" + std::string(handle) + "\n330\n" + nod + "\n100\nAcDbDictionary\n281\n1";
  }
  std::string out = text.substr(0, nodEnd) + entries;
  const std::size_t objectsEnd = text.find("\n  0\nENDSEC", nodEnd);
  if (objectsEnd == std::string::npos) return {};
  out += text.substr(nodEnd, objectsEnd - nodEnd) + objects + text.substr(objectsEnd);
  return out;
}

}  // namespace

std::uint64_t FindEntityHandle(const fs::path& drawing, const std::string& kind, const std::string& layer) {
  const std::string text = slurp(drawing);
  const std::string start = "\n  0\n" + kind + "\n  5\n";
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const std::size_t handleAt = at + start.size();
    const std::size_t end = text.find('\n', handleAt);
    const std::size_t next = text.find("\n  0\n", handleAt);
    if (end == std::string::npos) continue;
    if (!layer.empty()) {  // an empty layer name means any layer
      const std::size_t layerAt = text.find("\n  8\n" + layer + "\n", handleAt);
      if (layerAt == std::string::npos || layerAt > next) continue;
    }
    return std::stoull(text.substr(handleAt, end - handleAt), nullptr, 16);
  }
  return 0;
}

bool EntityAlive(const fs::path& drawing, std::uint64_t handle) {
  AcDbDatabase db;
  if (db.readDxfFile(drawing.string()) != Acad::eOk) return false;
  AcDbObjectId id;
  return db.getAcDbObjectId(id, false, AcDbHandle(handle)) == Acad::eOk && !id.isErased();
}

bool MakeHostileDrawing(const std::string& name, const fs::path& sealed, const fs::path& plain, const fs::path& root,
                        const fs::path& out, std::string* error) {
  AcDbDatabase db;
  const bool elsewhere = name == "copied_elsewhere" || name == "copied_identical";
  if (elsewhere) {
    // The seal record of the sealed plan put into another drawing: the unsealed plan itself
    // (the same protected content) or a new empty drawing (none of it).
    AcDbDatabase source;
    if (source.readDxfFile(sealed.string()) != Acad::eOk) return *error = source.lastError(), false;
    const AcResBufChain chain = SealChain(source);
    if (name == "copied_identical" && db.readDxfFile(plain.string()) != Acad::eOk)
      return *error = db.lastError(), false;
    if (!AddRecordDictionary(db, u"SIGN_DICT0", u"SIGN_DICT0_XREC", chain)) return *error = "cannot copy", false;
    return db.saveAs(out.string()) == Acad::eOk || (*error = db.lastError(), false);
  }
  if (name == "signer_swapped") {
    // The record of a seal made with an RSA key (whose signature carries its signer's
    // certificate) names the certificate of another RSA key instead. Revocation and the
    // certificate window trust the record's certificate, so the seal must not verify.
    const std::string der = slurp(root / "rsa_only" / "slot0" / "cert.der");
    const std::string base64 = base64Encode(der.data(), der.size());
    const std::u16string otherCertificate(base64.begin(), base64.end());
    if (db.readDxfFile((sealed.parent_path() / "sealed_other.dxf").string()) != Acad::eOk)
      return *error = "no drawing sealed by the other key: " + db.lastError(), false;
    if (otherCertificate.empty() ||
        !EditRecord(db, [&](storage::SealRecord& r) { r.setText(storage::record_field::kKeyText, otherCertificate); }))
      return *error = "cannot swap the certificate", false;
    return db.saveAs(out.string()) == Acad::eOk || (*error = db.lastError(), false);
  }
  if (db.readDxfFile(sealed.string()) != Acad::eOk) return *error = db.lastError(), false;
  const std::uint64_t wall = FindEntityHandle(sealed, "LINE", "WALLS");
  const std::uint64_t insert = FindEntityHandle(sealed, "INSERT", "");
  const std::uint64_t nod = db.namedObjectsDictionaryId().handle().value();
  // A picture name of the case's own, so that opening the drawing rebuilds the picture and
  // looks for the image entity to replace (a name an earlier case rebuilt would be found).
  const std::u16string ownPicture(name.begin(), name.end());
  const auto freshPicture = [&](storage::SealRecord& r) { r.setPngName(ownPicture + u".png"); };

  bool ok = true;
  if (name == "png_parent") {
    ok = EditRecord(db, [](storage::SealRecord& r) { r.setPngName(u"../escape.png"); });
  } else if (name == "png_absolute") {
    const std::string path = (root / "absolute_escape.png").string();
    ok = EditRecord(db, [&](storage::SealRecord& r) { r.setPngName(std::u16string(path.begin(), path.end())); });
  } else if (name == "png_separator") {
    ok = EditRecord(db, [](storage::SealRecord& r) { r.setBmpName(u"sub\\escape.bmp"); r.setPngName(u"sub/escape.png"); });
  } else if (name == "png_nul") {
    // The field holds "n1.png", a zero unit, then a path out of the folder.
    ok = EditRecord(db, [](storage::SealRecord& r) {
      const std::u16string text = u"n1.png";
      const std::u16string tail = u"/../../nul_escape.png";
      const std::size_t at = r.layout().pngName.offset;
      auto bytes = r.mutableBytes();
      for (std::size_t i = 0; i < text.size(); ++i) bytes[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
      for (std::size_t i = 0; i < tail.size(); ++i)
        bytes[at + 2 * (text.size() + 1 + i)] = static_cast<std::uint8_t>(tail[i]);
    });
  } else if (name == "png_settings_file") {
    // A plain name, but of a settings file that programs read from the data folder.
    ok = EditRecord(db, [](storage::SealRecord& r) { r.setPngName(u"mimeapps.list"); });
  } else if (name == "picture_8000") {
    // The seal's own picture data under a header that claims 8000 x 8000 pixels, and the
    // record's size to match: a few kilobytes asking for 64 million pixels.
    ok = EditRecord(db, [&](storage::SealRecord& r) {
      freshPicture(r);
      std::vector<std::uint8_t> claim(r.pictureData().begin(), r.pictureData().end());
      std::copy_n("80008000", 8, claim.begin() + 13);
      r.setPictureData(claim);
      r.setPictureSize(8000, 8000);
    });
  } else if (name == "handle_wall" || name == "handle_insert" || name == "handle_dictionary") {
    const std::uint64_t target = name == "handle_wall" ? wall : name == "handle_insert" ? insert : nod;
    if (target == 0) return *error = "the plan has no such entity", false;
    ok = EditRecord(db, [&](storage::SealRecord& r) {
      freshPicture(r);
      r.setImageHandle(target);
    });
  } else if (name == "extradie_wall") {
    std::uint32_t own = 0;
    ok = EditRecord(db, [&](storage::SealRecord& r) {
      freshPicture(r);
      r.setImageHandle(0x7FFFFF);  // nothing has this handle; only the map leads anywhere
      own = r.imageHandleLow();
    });
    ok = ok && AddRecordDictionary(db, u"ExtraDie", u"ExtraDie_XREC",
                                   TextChain(std::to_string(own) + "," + std::to_string(static_cast<std::uint32_t>(wall))));
  } else if (name == "chain_millions") {
    AcResBufChain chain = SealChain(db);
    chain.insert(chain.end(), 2'000'000, AcResBuf::makeText(1, u""));
    ok = SetSealChain(db, chain);
  } else if (name == "slots_100k") {
    const std::string text = WithSlotDictionaries(slurp(sealed), 100, 100'000);
    if (text.empty()) return *error = "the sealed drawing has no named-object dictionary", false;
    std::ofstream(out, std::ios::binary) << text;
    return true;
  } else if (name == "extradie_million") {
    std::string map;
    for (std::uint32_t n = 1; n <= 1'000'000; ++n) map += (n > 1 ? ":" : "") + std::to_string(n) + "," + std::to_string(n + 7);
    ok = AddRecordDictionary(db, u"ExtraDie", u"ExtraDie_XREC", TextChain(map));
  } else if (name == "escape_texts") {
    ok = EditRecord(db, [](storage::SealRecord& r) {
      r.setText(storage::record_field::kSignName, u"\x1b]0;owned\x07\x1b[2J\x1b[31m章");
      r.setText(storage::record_field::kCompany, u"公司\r\n\x1b[1A\x9b" u"2J");
    });
  } else {
    return *error = "unknown case " + name, false;
  }
  if (!ok) return *error = "cannot change the drawing for " + name, false;
  return db.saveAs(out.string()) == Acad::eOk || (*error = db.lastError(), false);
}

}  // namespace hostile
