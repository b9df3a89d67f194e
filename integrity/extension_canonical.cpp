#include "integrity/extension_canonical.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "host/db/database_impl.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "integrity/tracking_entity.h"

namespace integrity {
namespace {

using cadhost::TagType;

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutUnits(std::string& out, std::u16string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}
// A name as the canonical form writes it outside of tags: type 'T' and the units.
void PutName(std::string& out, std::u16string_view text) {
  out.push_back('T');
  PutUnits(out, text);
}
void PutAscii(std::string& out, std::string_view text) { PutName(out, std::u16string(text.begin(), text.end())); }
void PutDigest(std::string& out, const Sha256& digest) { out.append(reinterpret_cast<const char*>(digest.data()), digest.size()); }

std::u16string Decode(const AcDbObject& object, std::string_view raw) {
  if (AcDbDatabase* db = object.database()) return db->impl().decodeText(raw);
  return std::u16string(raw.begin(), raw.end());
}

std::optional<std::string> HexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return bytes;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// One value: group code, a type letter and the value as the database holds it. A value that
// does not read as its code's type is kept as its text.
void AppendValue(const AcDbObject& object, int code, std::string_view raw, std::string& out) {
  PutU32(out, static_cast<std::uint32_t>(code));
  switch (cadhost::tagTypeOf(code)) {
    case TagType::kReal:
      if (std::optional<double> v = cadhost::parseDouble(raw)) {
        double value = *v;
        std::uint64_t bits = 0;
        if (value == 0) value = 0;  // -0 is 0
        bits = std::bit_cast<std::uint64_t>(value);
        if (value != value) bits = 0x7FF8000000000000ULL;
        out.push_back('R');
        PutU64(out, bits);
        return;
      }
      break;
    case TagType::kInt:
    case TagType::kBool:
      if (std::optional<long long> v = cadhost::parseInt(raw)) {
        out.push_back('I');
        PutU64(out, static_cast<std::uint64_t>(*v));
        return;
      }
      break;
    case TagType::kHandle:
      if (std::optional<std::uint64_t> v = cadhost::parseHex(Trimmed(raw))) {
        out.push_back('H');
        PutU64(out, *v);
        return;
      }
      break;
    case TagType::kBinary:
      if (std::optional<std::string> bytes = HexBytes(Trimmed(raw))) {
        out.push_back('B');
        PutU32(out, static_cast<std::uint32_t>(bytes->size()));
        out += *bytes;
        return;
      }
      break;
    case TagType::kText:
      break;
  }
  PutName(out, Decode(object, raw));
}

// The common properties every entity may carry in its AcDbEntity data.
bool IsCommonProperty(int code) {
  switch (code) {
    case 6: case 8: case 48: case 60: case 62: case 67: case 284: case 347: case 370: case 380:
    case 410: case 420: case 430: case 440:
      return true;
    default:
      return false;
  }
}

bool RealIs(std::string_view raw, double value) {
  const std::optional<double> v = cadhost::parseDouble(raw);
  return v && *v == value;
}

bool IntIs(std::string_view raw, long long value) {
  const std::optional<long long> v = cadhost::parseInt(raw);
  return v && *v == value;
}

bool IsByLayer(std::string_view raw) {
  raw = Trimmed(raw);
  if (raw.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i)
    if ((raw[i] & ~0x20) != "BYLAYER"[i]) return false;
  return true;
}

// Values an entity holds the same whether a file writes them or leaves them out (DXF reads a
// missing one as this value); programs differ in which of them they write, so none counts.
bool IsEntityDefault(std::string_view type, int code, std::string_view raw) {
  if (code >= 30 && code <= 37) return RealIs(raw, 0);  // a point's z
  switch (code) {
    case 6: return IsByLayer(raw);
    case 39: return RealIs(raw, 0);    // thickness
    case 48: return RealIs(raw, 1);    // line type scale
    case 60: return IntIs(raw, 0);     // visible
    case 62: return IntIs(raw, 256);   // colour by layer
    case 67: return IntIs(raw, 0);     // model space
    case 370: return IntIs(raw, -1);   // line weight by layer
    case 210: case 220: return RealIs(raw, 0);  // extrusion (0, 0, 1)
    case 230: return RealIs(raw, 1);
    case 290: return type == "IMAGE" && IntIs(raw, 0);  // clipping off
    default: return false;
  }
}

bool SameLayerName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

std::optional<std::u16string> DataText(const AcDbObject& object, int code) {
  const cadhost::TagView view = object.view();
  const std::size_t end = view.dataEnd();
  const cadhost::TagList& tags = object.tags();
  std::optional<std::u16string> found;
  int depth = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (tags[i].code == 102) {
      depth += tags[i].value().starts_with("{") ? 1 : (depth > 0 ? -1 : 0);
      continue;
    }
    if (depth == 0 && tags[i].code == code) found = Decode(object, tags[i].value());
  }
  return found;
}

// What a covered entity refers to by name, gathered for the context.
struct Uses {
  std::set<std::u16string> linetypes, textStyles, dimStyles;  // upper-case names
};

class Canonicalizer {
 public:
  explicit Canonicalizer(AcDbDatabase* db) : db_(db) {}

  CoveredEntity Entity(const AcDbEntity& entity) {
    CoveredEntity covered;
    covered.handle = entity.handle().value();
    covered.type = std::string(entity.dxfRecordName());
    covered.layer = entity.layer();
    std::string props, values, attached, block;
    PutAscii(values, entity.dxfRecordName());
    AppendCanonicalTags(entity, values, &props, &attached);
    NoteUses(entity);
    SubEntities(entity, values, attached);
    ExtensionDictionary(entity, attached);
    if (std::optional<std::u16string> name = ShownBlock(entity)) PutDigest(block, BlockDigest(*name));
    covered.parts[kPartProperties] = Sha256Of(props);
    covered.parts[kPartValues] = Sha256Of(values);
    covered.parts[kPartAttached] = Sha256Of(attached);
    covered.parts[kPartBlock] = Sha256Of(block);
    return covered;
  }

  const Uses& uses() const { return uses_; }

 private:
  void NoteUses(const AcDbObject& object) {
    if (std::optional<std::u16string> lt = DataText(object, 6)) uses_.linetypes.insert(UpperAscii(*lt));
    const std::string_view type = object.dxfRecordName();
    if (type == "TEXT" || type == "MTEXT" || type == "ATTRIB" || type == "ATTDEF")
      if (std::optional<std::u16string> style = DataText(object, 7)) uses_.textStyles.insert(UpperAscii(*style));
    if (type == "DIMENSION" || type == "LEADER" || type == "TOLERANCE")
      if (std::optional<std::u16string> style = DataText(object, 3)) uses_.dimStyles.insert(UpperAscii(*style));
  }

  // Vertices of old-style polylines, attributes of block references, and their end marker.
  void SubEntities(const AcDbEntity& entity, std::string& values, std::string& attached) {
    const AcDbObjectIdArray* subs = nullptr;
    if (auto* polyline = dynamic_cast<const AcDbOldPolylineBase*>(&entity)) subs = &polyline->subEntities;
    if (auto* reference = dynamic_cast<const AcDbBlockReference*>(&entity)) subs = &reference->subEntities;
    if (subs == nullptr) return;
    for (const AcDbObjectId& id : *subs) {
      AcDbObjectPointer<AcDbObject> sub(id, AcDb::kForRead);
      if (!sub) continue;
      PutAscii(values, sub->dxfRecordName());
      AppendCanonicalTags(*sub.get(), values, nullptr, nullptr);
      NoteUses(*sub.get());
      ExtensionDictionary(*sub.get(), attached);
    }
  }

  void ExtensionDictionary(const AcDbObject& object, std::string& out) {
    const AcDbObjectId id = object.extensionDictionary();
    if (id.isNull()) return;
    PutAscii(out, "{ACAD_XDICTIONARY");
    Dictionary(id, out, 0);
  }

  // A dictionary's entries in key order, each key with its object's canonical tags; nested
  // dictionaries the same way.
  void Dictionary(AcDbObjectId id, std::string& out, int depth) {
    AcDbObjectPointer<AcDbObject> object(id, AcDb::kForRead);
    if (!object) return;
    PutAscii(out, object->dxfRecordName());
    AppendCanonicalTags(*object.get(), out, nullptr, nullptr);
    auto* dict = dynamic_cast<AcDbDictionary*>(object.get());
    if (dict == nullptr || depth > 16) return;
    auto entries = dict->entries();
    std::sort(entries.begin(), entries.end());
    object.reset();
    for (const auto& [key, child] : entries) {
      PutName(out, key);
      Dictionary(child, out, depth + 1);
    }
  }

  std::optional<std::u16string> ShownBlock(const AcDbObject& object) {
    const std::string_view type = object.dxfRecordName();
    if (type != "INSERT" && type != "DIMENSION") return std::nullopt;
    return DataText(object, 2);
  }

  // A block definition: its name (ASCII upper case), its block record and BLOCK entity, and each entity in it
  // in block order (nested blocks by their own digests). Each block is digested once per run;
  // a block that shows itself (directly or not) gets the digest of its name alone there.
  Sha256 BlockDigest(const std::u16string& name) {
    const std::u16string key = UpperAscii(name);
    if (auto found = blocks_.find(key); found != blocks_.end()) return found->second;
    if (!inProgress_.insert(key).second) return Sha256Of(std::string("cycle"));
    std::string out;
    PutName(out, key);
    AcDbObjectId recordId;
    {
      AcDbObjectPointer<AcDbBlockTable> table(db_->blockTableId(), AcDb::kForRead);
      if (table && table->getAt(name, recordId) != Acad::eOk) recordId = AcDbObjectId();
    }
    AcDbObjectIdArray members;
    if (!recordId.isNull()) {
      AcDbObjectPointer<AcDbBlockTableRecord> record(recordId, AcDb::kForRead);
      if (record) {
        AppendCanonicalTags(*record.get(), out, nullptr, nullptr);
        if (AcDbObjectPointer<AcDbObject> begin(record->blockBegin, AcDb::kForRead); begin)
          AppendCanonicalTags(*begin.get(), out, nullptr, nullptr);
        for (auto it = newIterator(*record.get()); !it->done(); it->step()) members.push_back(it->objectId());
      }
    } else {
      PutAscii(out, "missing");
    }
    for (const AcDbObjectId& id : members) {
      AcDbObjectPointer<AcDbEntity> member(id, AcDb::kForRead);
      if (!member) continue;
      PutAscii(out, member->dxfRecordName());
      AppendCanonicalTags(*member.get(), out, nullptr, nullptr);
      NoteUses(*member.get());
      SubEntities(*member.get(), out, out);
      ExtensionDictionary(*member.get(), out);
      const std::optional<std::u16string> nested = ShownBlock(*member.get());
      member.reset();
      if (nested) PutDigest(out, BlockDigest(*nested));
    }
    inProgress_.erase(key);
    const Sha256 digest = Sha256Of(out);
    blocks_[key] = digest;
    return digest;
  }

  AcDbDatabase* db_;
  Uses uses_;
  std::map<std::u16string, Sha256> blocks_;
  std::set<std::u16string> inProgress_;
};

AcDbObjectId FindTable(AcDbDatabase* db, std::string_view name) {
  for (const AcDbObjectId& id : db->impl().tables) {
    AcDbObjectPointer<AcDbSymbolTable> table(id, AcDb::kForRead);
    if (table && table->tableName() == name) return id;
  }
  return {};
}

// The records of table `tableName` named in `names` (upper case), in name order.
void AppendTableRecords(AcDbDatabase* db, std::string_view tableName, const std::set<std::u16string>& names,
                        std::string& out) {
  if (names.empty()) return;
  AcDbObjectPointer<AcDbSymbolTable> table(FindTable(db, tableName), AcDb::kForRead);
  for (const std::u16string& name : names) {
    PutName(out, name);
    AcDbObjectId id;
    if (!table || table->getAt(name, id) != Acad::eOk) {
      PutAscii(out, "missing");
      continue;
    }
    AcDbObjectPointer<AcDbObject> record(id, AcDb::kForRead);
    if (record) AppendCanonicalTags(*record.get(), out, nullptr, nullptr);
  }
}

}  // namespace

const char* EntityPartName(std::size_t part) {
  switch (part) {
    case kPartProperties: return "properties";
    case kPartValues: return "values";
    case kPartAttached: return "attached";
    case kPartBlock: return "block";
    default: return "values";
  }
}

Sha256 Sha256Of(std::span<const std::uint8_t> bytes) {
  Sha256 digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

Sha256 Sha256Of(std::string_view bytes) {
  return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void AppendCanonicalTags(const AcDbObject& object, std::string& out, std::string* properties, std::string* attached) {
  const cadhost::TagList& tags = object.tags();
  const std::size_t xdata = cadhost::TagView(tags).xdataBegin();
  const bool isEntity = dynamic_cast<const AcDbEntity*>(&object) != nullptr;
  int depth = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const int code = tags[i].code;
    const std::string_view raw = tags[i].value();
    if (i >= xdata) {
      AppendValue(object, code, raw, attached ? *attached : out);
      continue;
    }
    if (code == 102) {
      if (raw.starts_with("{")) ++depth;
      else if (depth > 0) --depth;
      continue;
    }
    if (depth > 0 || code == 5 || code == 105 || code == 100 || code == 999) continue;
    if (cadhost::tagTypeOf(code) == TagType::kHandle) continue;
    if (isEntity && IsEntityDefault(object.dxfRecordName(), code, raw)) continue;
    AppendValue(object, code, raw, (properties && IsCommonProperty(code)) ? *properties : out);
  }
}

CanonicalContent BuildCanonicalContent(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                                       std::uint64_t pictureHandle) {
  CanonicalContent content;
  if (db == nullptr) return content;
  Canonicalizer canonical(db);

  // The protected layers as the layer table names them.
  std::vector<std::u16string> wanted;
  std::string context;
  {
    AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
    for (const std::u16string& layer : layers) {
      PutName(context, UpperAscii(layer));
      AcDbObjectId id;
      if (!table || table->getAt(layer, id) != Acad::eOk) {
        PutAscii(context, "missing");
        continue;
      }
      AcDbObjectPointer<AcDbLayerTableRecord> record(id, AcDb::kForRead);
      if (!record) continue;
      AppendCanonicalTags(*record.get(), context, nullptr, nullptr);
      wanted.push_back(record->getName());
    }
  }
  std::set<std::u16string> layerLinetypes;
  {
    AcDbObjectPointer<AcDbLayerTable> table(db->layerTableId(), AcDb::kForRead);
    for (const std::u16string& layer : wanted) {
      AcDbObjectId id;
      if (!table || table->getAt(layer, id) != Acad::eOk) continue;
      AcDbObjectPointer<AcDbLayerTableRecord> record(id, AcDb::kForRead);
      if (record)
        if (std::optional<std::u16string> lt = DataText(*record.get(), 6)) layerLinetypes.insert(UpperAscii(*lt));
    }
  }

  AcDbObjectIdArray ids;
  {
    AcDbObjectPointer<AcDbBlockTableRecord> space(db->modelSpaceId(), AcDb::kForRead);
    if (space)
      for (auto it = newIterator(*space.get()); !it->done(); it->step()) ids.push_back(it->objectId());
  }
  for (const AcDbObjectId& id : ids) {
    AcDbObjectPointer<AcDbEntity> entity(id, AcDb::kForRead);
    if (!entity || CMyEntReator::cast(entity.get()) != nullptr) continue;
    const std::u16string layer = entity->layer();
    bool onProtected = false;
    for (const std::u16string& w : wanted) onProtected = onProtected || SameLayerName(layer, w);
    if (!onProtected) continue;
    content.entities.push_back(canonical.Entity(*entity.get()));
  }
  std::sort(content.entities.begin(), content.entities.end(),
            [](const CoveredEntity& a, const CoveredEntity& b) { return a.handle < b.handle; });
  content.entities.erase(std::unique(content.entities.begin(), content.entities.end(),
                                     [](const CoveredEntity& a, const CoveredEntity& b) { return a.handle == b.handle; }),
                         content.entities.end());

  std::set<std::u16string> linetypes = canonical.uses().linetypes;
  linetypes.insert(layerLinetypes.begin(), layerLinetypes.end());
  PutAscii(context, "LTYPE");
  AppendTableRecords(db, "LTYPE", linetypes, context);
  PutAscii(context, "STYLE");
  AppendTableRecords(db, "STYLE", canonical.uses().textStyles, context);
  PutAscii(context, "DIMSTYLE");
  AppendTableRecords(db, "DIMSTYLE", canonical.uses().dimStyles, context);

  content.context = Sha256Of(context);

  std::string picture;
  PutAscii(picture, "IMAGE");
  AcDbObjectId pictureId;
  if (pictureHandle != 0 && db->getAcDbObjectId(pictureId, false, AcDbHandle(pictureHandle)) == Acad::eOk) {
    AcDbObjectPointer<AcDbRasterImage> image(pictureId, AcDb::kForRead);
    if (image) AppendCanonicalTags(*image.get(), picture, nullptr, nullptr);
    else PutAscii(picture, "missing");
  } else {
    PutAscii(picture, "missing");
  }
  content.picture = Sha256Of(picture);
  return content;
}

}  // namespace integrity
