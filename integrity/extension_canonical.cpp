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
#include "host/db/symbol_name.h"
#include "host/db/entity.h"
#include "host/db/polyline.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/db/tag_lines.h"

namespace integrity {
namespace {

using cadhost::TagType;

// The change-tracking entity, left out by its record name whether or not its class is loaded.
constexpr std::string_view kTrackingRecordName = "MYENTREATOR";

// The last values of groups 6, 7 and 3 among an object's own tags before any embedded object,
// outside application groups: the line type, text style and dimension style it names.
struct NamedStyles {
  std::optional<std::string_view> linetype, textStyle, dimStyle;
};

// An entity's values part sorted into the value groups that locate a change: the bytes of each
// tag of the values part are also appended to the string of its group (position to other).
using GroupBytes = std::array<std::string, kValueGroupCount>;

void AppendTags(const AcDbObject& object, bool isEntity, std::string& out, std::string* properties,
                std::string* attached, NamedStyles* styles = nullptr, GroupBytes* groups = nullptr);

// The type of a group code's value, from a table for the codes DXF defines.
const std::array<TagType, 1072> kTagTypes = [] {
  std::array<TagType, 1072> types{};
  for (int c = 0; c < 1072; ++c) types[static_cast<std::size_t>(c)] = cadhost::tagTypeOf(c);
  return types;
}();
inline TagType TypeOf(int code) {
  return code >= 0 && code < 1072 ? kTagTypes[static_cast<std::size_t>(code)] : cadhost::tagTypeOf(code);
}

// Calls `visit(code, value)` for each of the object's tags in order. An object whose tags were
// never split is read straight from its file text, so digesting a drawing makes no tag lists.
template <class Visit>
void ForEachTag(const AcDbObject& object, Visit&& visit) {
  if (const std::string_view text = object.unsplitFileText(); !text.empty()) {
    cadhost::TagLineWalker walk(text);
    cadhost::Tag tag;
    while (walk.next(tag)) visit(tag.code, tag.value());
    return;
  }
  for (const cadhost::Tag& tag : object.tags()) visit(tag.code, tag.value());
}

// Calls `visit(code, value, inXdata)` for each tag the canonical form keeps: every extended-data
// tag, and of the object's own tags all but handles and links, subclass markers, comments and
// application groups.
template <class Visit>
void ForEachKeptTag(const AcDbObject& object, Visit&& visit) {
  bool inXdata = false;
  int depth = 0;
  ForEachTag(object, [&](int code, std::string_view raw) {
    inXdata = inXdata || code == 1001;
    if (!inXdata) {
      if (code == 102) {
        if (raw.starts_with("{")) ++depth;
        else if (depth > 0) --depth;
        return;
      }
      if (depth > 0 || code == 5 || code == 105 || code == 100 || code == 999 || TypeOf(code) == TagType::kHandle)
        return;
    }
    visit(code, raw, inXdata);
  });
}

void PutU32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}
void PutUnits(std::string& out, std::u16string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  const std::size_t at = out.size();
  out.resize(at + 2 * text.size());
  char* bytes = out.data() + at;
  for (char16_t unit : text) {
    *bytes++ = static_cast<char>(unit & 0xFF);
    *bytes++ = static_cast<char>(unit >> 8);
  }
}
// A name as the canonical form writes it outside of tags: type 'T' and the units.
void PutName(std::string& out, std::u16string_view text) {
  out.push_back('T');
  PutUnits(out, text);
}
void PutAscii(std::string& out, std::string_view text) {
  out.push_back('T');
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
}
void PutDigest(std::string& out, const Sha256& digest) {
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::u16string Decode(const AcDbObject& object, std::string_view raw) {
  if (AcDbDatabase* db = object.database()) return db->impl().decodeText(raw);
  return std::u16string(raw.begin(), raw.end());
}

// A text value as T and its UTF-16 units. Printable ASCII other than the backslash and the tilde reads the
// same in every code page a drawing may use and holds no escape, so it is widened as it is;
// anything else is decoded as the drawing stores it.
void PutText(std::string& out, const AcDbObject& object, std::string_view raw) {
  bool plain = true;
  for (char c : raw) plain = plain && c >= 0x20 && c <= 0x7D && c != '\\';
  if (!plain) {
    PutName(out, Decode(object, raw));
    return;
  }
  out.push_back('T');
  PutU32(out, static_cast<std::uint32_t>(raw.size()));
  const std::size_t at = out.size();
  out.resize(at + 2 * raw.size());
  char* bytes = out.data() + at;
  for (char c : raw) *bytes++ = c, *bytes++ = '\0';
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

bool IsByLayer(std::string_view raw) {
  raw = Trimmed(raw);
  if (raw.size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i)
    if ((raw[i] & ~0x20) != "BYLAYER"[i]) return false;
  return true;
}

// A number value: group code, type letter and 8 bytes, appended at once.
void PutNumber(std::string& out, int code, char letter, std::uint64_t bits) {
  char bytes[13];
  const auto c = static_cast<std::uint32_t>(code);
  bytes[0] = static_cast<char>(c), bytes[1] = static_cast<char>(c >> 8), bytes[2] = static_cast<char>(c >> 16),
  bytes[3] = static_cast<char>(c >> 24);
  bytes[4] = letter;
  for (int i = 0; i < 8; ++i) bytes[5 + i] = static_cast<char>(bits >> (8 * i));
  out.append(bytes, 13);
}

std::uint64_t RealBits(double value) {
  if (value != value) return 0x7FF8000000000000ULL;  // every NaN alike
  if (value == 0) value = 0;                         // -0 is 0
  return std::bit_cast<std::uint64_t>(value);
}

// Entity values that DXF reads the same when they are missing: programs differ in which of them
// they write, so none counts.
bool IsRealDefault(int code, double v) {
  if (code >= 30 && code <= 37) return v == 0;  // a point's z
  switch (code) {
    case 39: return v == 0;                  // thickness
    case 48: return v == 1;                  // line type scale
    case 210: case 220: return v == 0;       // extrusion (0, 0, 1)
    case 230: return v == 1;
    default: return false;
  }
}

bool IsIntDefault(std::string_view type, int code, long long v) {
  switch (code) {
    case 60: return v == 0;      // visible
    case 62: return v == 256;    // colour by layer
    case 67: return v == 0;      // model space
    case 370: return v == -1;    // line weight by layer
    case 290: return type == "IMAGE" && v == 0;  // clipping off
    default: return false;
  }
}

// One value: group code, a type letter and the value as the database holds it. A value that
// does not read as its code's type is kept as its text. With `entityType` (the record name of
// an entity), a value DXF reads the same when it is missing is left out.
void AppendValue(const AcDbObject& object, int code, std::string_view raw, std::string& out,
                 const std::string_view* entityType = nullptr) {
  const TagType type = TypeOf(code);
  switch (type) {
    case TagType::kReal:
      if (std::optional<double> v = cadhost::parseDouble(raw)) {
        if (entityType && IsRealDefault(code, *v)) return;
        PutNumber(out, code, 'R', RealBits(*v));
        return;
      }
      break;
    case TagType::kInt:
    case TagType::kBool:
      if (std::optional<long long> v = cadhost::parseInt(raw)) {
        if (entityType && IsIntDefault(*entityType, code, *v)) return;
        PutNumber(out, code, 'I', static_cast<std::uint64_t>(*v));
        return;
      }
      break;
    case TagType::kHandle:
      if (std::optional<std::uint64_t> v = cadhost::parseHex(Trimmed(raw))) {
        PutNumber(out, code, 'H', *v);
        return;
      }
      break;
    case TagType::kBinary:
      if (std::optional<std::string> bytes = HexBytes(Trimmed(raw))) {
        PutU32(out, static_cast<std::uint32_t>(code));
        out.push_back('B');
        PutU32(out, static_cast<std::uint32_t>(bytes->size()));
        out += *bytes;
        return;
      }
      break;
    case TagType::kText:
      if (entityType && code == 6 && IsByLayer(raw)) return;
      break;
  }
  PutU32(out, static_cast<std::uint32_t>(code));
  PutText(out, object, raw);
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


// The last raw value of each of `codes` among the object's own tags before any embedded object
// or extended data, outside application groups.
template <std::size_t N>
std::array<std::optional<std::string_view>, N> DataValues(const AcDbObject& object, const int (&codes)[N]) {
  std::array<std::optional<std::string_view>, N> found;
  int depth = 0;
  bool done = false;
  ForEachTag(object, [&](int code, std::string_view value) {
    if (done || cadhost::endsDataPart(code)) {
      done = true;
      return;
    }
    if (code == 102) {
      depth += value.starts_with("{") ? 1 : (depth > 0 ? -1 : 0);
      return;
    }
    if (depth > 0) return;
    for (std::size_t i = 0; i < N; ++i)
      if (code == codes[i]) found[i] = value;
  });
  return found;
}

std::optional<std::u16string> DataText(const AcDbObject& object, int code) {
  const int codes[1] = {code};
  const auto found = DataValues(object, codes);
  if (!found[0]) return std::nullopt;
  return Decode(object, *found[0]);
}

void PutU64(std::string& out, std::uint64_t v) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  out.append(bytes, 8);
}

// SHA-256 over bytes written in pieces, fed to the digest in large chunks.
class Sha256Stream {
 public:
  Sha256Stream() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~Sha256Stream() { EVP_MD_CTX_free(ctx_); }
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  // Where the next bytes go; MaybeFlush hands them to the digest once there are enough.
  std::string& buffer() { return buffer_; }
  void MaybeFlush() {
    if (buffer_.size() >= kChunk && ctx_ != nullptr) {
      EVP_DigestUpdate(ctx_, buffer_.data(), buffer_.size());
      buffer_.clear();
    }
  }
  Sha256 Finish() {
    if (ctx_ == nullptr) return Sha256Of(buffer_);  // no context: everything was kept
    Sha256 digest{};
    unsigned int length = 0;
    EVP_DigestUpdate(ctx_, buffer_.data(), buffer_.size());
    EVP_DigestFinal_ex(ctx_, digest.data(), &length);
    buffer_.clear();
    return digest;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  EVP_MD_CTX* ctx_;
  std::string buffer_;
};

// The entities that belong to an entity: the vertices and end marker of an old-style polyline,
// the attributes and end marker of a block reference.
const AcDbObjectIdArray* SubEntityIds(const AcDbEntity& entity) {
  const std::string_view type = entity.dxfRecordName();
  if (type == "POLYLINE")
    if (auto* polyline = dynamic_cast<const AcDbOldPolylineBase*>(&entity)) return &polyline->subEntities;
  if (type == "INSERT")
    if (auto* reference = dynamic_cast<const AcDbBlockReference*>(&entity)) return &reference->subEntities;
  return nullptr;
}

// What a covered entity refers to by name, gathered for the context.
struct Uses {
  std::set<std::u16string> linetypes, textStyles, dimStyles;  // upper-case names
};

class Canonicalizer {
 public:
  explicit Canonicalizer(AcDbDatabase* db) : db_(db) {}

  // Digests one covered entity into the content stream. Entities come in ascending handle order.
  CoveredEntity Entity(const AcDbEntity& entity) {
    CoveredEntity covered;
    covered.handle = entity.handle().value();
    std::string& props = props_;
    std::string& values = values_;
    std::string& attached = attached_;
    std::string& block = block_;
    props.clear(), values.clear(), attached.clear(), block.clear();
    for (std::string& group : groups_) group.clear();
    PutAscii(values, entity.dxfRecordName());
    groups_[kGroupOther] = values;
    NamedStyles styles;
    AppendTags(entity, true, values, &props, &attached, &styles, &groups_);
    NoteUses(entity, styles);
    SubEntities(entity, values, attached, &groups_);
    ExtensionDictionary(entity, attached);
    if (std::optional<std::u16string> name = ShownBlock(entity)) PutDigest(block, BlockDigest(*name));

    std::string& stream = content_.buffer();
    PutU64(stream, covered.handle);
    for (const std::string* part : {&props, &values, &attached, &block}) {
      PutU32(stream, static_cast<std::uint32_t>(part->size()));
      stream += *part;
    }
    content_.MaybeFlush();

    covered.groups[kGroupProperties] = PartHash(props);
    covered.groups[kGroupAttached] = PartHash(attached);
    covered.groups[kGroupBlock] = PartHash(block);
    for (std::size_t g = kGroupPosition; g < kValueGroupCount; ++g) covered.groups[g] = PartHash(groups_[g]);
    char hashes[8 * kValueGroupCount];
    for (std::size_t g = 0; g < kValueGroupCount; ++g)
      for (int i = 0; i < 8; ++i) hashes[8 * g + i] = static_cast<char>(covered.groups[g] >> (8 * i));
    covered.check = PartHash(std::string_view(hashes, sizeof hashes));
    return covered;
  }

  // The content digest of the entities digested so far.
  Sha256 ContentDigest() { return content_.Finish(); }

  const Uses& uses() const { return uses_; }

 private:
  void NoteUses(const AcDbObject& object, const NamedStyles& styles) {
    const std::string_view type = object.dxfRecordName();
    const bool text = type == "TEXT" || type == "MTEXT" || type == "ATTRIB" || type == "ATTDEF";
    const bool dimension = type == "DIMENSION" || type == "LEADER" || type == "TOLERANCE";
    if (styles.linetype) Note(uses_.linetypes, object, *styles.linetype);
    if (text && styles.textStyle) Note(uses_.textStyles, object, *styles.textStyle);
    if (dimension && styles.dimStyle) Note(uses_.dimStyles, object, *styles.dimStyle);
  }

  // Adds a name to a set, decoding each distinct stored text once.
  void Note(std::set<std::u16string>& names, const AcDbObject& object, std::string_view raw) {
    auto it = noted_.find(raw);
    if (it == noted_.end()) it = noted_.emplace(std::string(raw), upperAsciiName(Decode(object, raw))).first;
    names.insert(it->second);
  }

  // Vertices of old-style polylines, attributes of block references, and their end marker.
  void SubEntities(const AcDbEntity& entity, std::string& values, std::string& attached,
                   GroupBytes* groups = nullptr) {
    const AcDbObjectIdArray* subs = SubEntityIds(entity);
    if (subs == nullptr) return;
    for (const AcDbObjectId& id : *subs) {
      AcDbObjectPointer<AcDbObject> sub(id, AcDb::kForRead);
      if (!sub) continue;
      const std::size_t from = values.size();
      PutAscii(values, sub->dxfRecordName());
      if (groups) (*groups)[kGroupOther].append(values, from, std::string::npos);
      NamedStyles styles;
      AppendTags(*sub.get(), true, values, nullptr, nullptr, &styles, groups);
      NoteUses(*sub.get(), styles);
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

  // A block definition: its name (ASCII upper case), its block record and BLOCK entity, and each
  // entity in it in block order (nested blocks by their own digests). Each block is digested once
  // per run; a block that shows itself (directly or not) gets the digest of "cycle" there.
  Sha256 BlockDigest(const std::u16string& name) {
    const std::u16string key = upperAsciiName(name);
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
      NamedStyles styles;
      AppendTags(*member.get(), true, out, nullptr, nullptr, &styles);
      NoteUses(*member.get(), styles);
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
  std::map<std::string, std::u16string, std::less<>> noted_;
  std::string props_, values_, attached_, block_;  // kept for their capacity
  GroupBytes groups_;
  Sha256Stream content_;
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

const char* ValueGroupName(std::size_t group) {
  static constexpr const char* kNames[kValueGroupCount] = {
      "properties", "attached", "block", "position", "second-point", "other-points", "texts",
      "sizes-and-angles", "other-values"};
  return group < kValueGroupCount ? kNames[group] : "other-values";
}

EntityPart PartOfGroup(std::size_t group) {
  switch (group) {
    case kGroupProperties: return kPartProperties;
    case kGroupAttached: return kPartAttached;
    case kGroupBlock: return kPartBlock;
    default: return kPartValues;
  }
}

ValueGroup GroupOfValueCode(int code) {
  // Extended data and the common properties of vertices and attributes.
  if (code >= 1000 || IsCommonProperty(code)) return kGroupOther;
  if (code == 10 || code == 20 || code == 30) return kGroupPosition;
  if (code == 11 || code == 21 || code == 31) return kGroupSecondPoint;
  if ((code >= 12 && code <= 19) || (code >= 22 && code <= 29) || (code >= 32 && code <= 38) ||
      (code >= 110 && code <= 149) || (code >= 210 && code <= 239))
    return kGroupOtherPoints;
  if (code >= 39 && code <= 59) return kGroupSizes;
  if (TypeOf(code) == TagType::kText) return kGroupTexts;
  return kGroupOther;
}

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
  // One fetched algorithm and one context per thread: a fetch or a context per digest would
  // cost more than digesting a small entity.
  struct Context {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() {
      EVP_MD_CTX_free(ctx);
      EVP_MD_free(md);
    }
  };
  thread_local Context context;
  Sha256 digest{};
  unsigned int length = 0;
  if (context.md == nullptr || context.ctx == nullptr ||
      EVP_DigestInit_ex(context.ctx, context.md, nullptr) != 1 ||
      EVP_DigestUpdate(context.ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.ctx, digest.data(), &length) != 1)
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::uint64_t PartHash(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ULL ^ bytes.size();
  const auto fold = [&hash](std::uint64_t word) {
    hash = (hash ^ word) * 0x100000001B3ULL;
    hash ^= hash >> 32;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes.data() + at, 8);
    } else {
      for (std::size_t i = 0; i < 8; ++i)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    fold(word);
  }
  if (at < bytes.size()) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; at + i < bytes.size(); ++i)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    fold(word);
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  hash ^= hash >> 33;
  return hash;
}

Sha256 Sha256Of(std::string_view bytes) {
  return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void AppendCanonicalTags(const AcDbObject& object, std::string& out, std::string* properties, std::string* attached) {
  AppendTags(object, dynamic_cast<const AcDbEntity*>(&object) != nullptr, out, properties, attached);
}

namespace {

void AppendTags(const AcDbObject& object, bool isEntity, std::string& out, std::string* properties,
                std::string* attached, NamedStyles* styles, GroupBytes* groups) {
  // Appends a tag's canonical bytes to `target`, and to its value group when `target` is the
  // values part.
  const auto put = [&](int code, std::string_view raw, std::string& target, const std::string_view* entityType) {
    const std::size_t from = target.size();
    AppendValue(object, code, raw, target, entityType);
    if (groups && &target == &out && target.size() != from)
      (*groups)[GroupOfValueCode(code)].append(target, from, std::string::npos);
  };
  const std::string_view type = object.dxfRecordName();
  bool pastData = false;
  ForEachKeptTag(object, [&](int code, std::string_view raw, bool inXdata) {
    pastData = pastData || cadhost::endsDataPart(code);
    if (styles && !pastData) {
      if (code == 6) styles->linetype = raw;
      else if (code == 7) styles->textStyle = raw;
      else if (code == 3) styles->dimStyle = raw;
    }
    if (inXdata) put(code, raw, attached ? *attached : out, nullptr);
    else put(code, raw, (properties && IsCommonProperty(code)) ? *properties : out, isEntity ? &type : nullptr);
  });
}

}  // namespace

Sha256 PictureDigest(AcDbDatabase* db, std::uint64_t pictureHandle) {
  std::string picture;
  PutAscii(picture, "IMAGE");
  AcDbObjectId pictureId;
  if (db != nullptr && pictureHandle != 0 &&
      db->getAcDbObjectId(pictureId, false, AcDbHandle(pictureHandle)) == Acad::eOk) {
    AcDbObjectPointer<AcDbRasterImage> image(pictureId, AcDb::kForRead);
    if (image) AppendCanonicalTags(*image.get(), picture, nullptr, nullptr);
    else PutAscii(picture, "missing");
  } else {
    PutAscii(picture, "missing");
  }
  return Sha256Of(picture);
}

std::array<std::vector<int>, kValueGroupCount> GroupCodesOf(const AcDbEntity& entity) {
  std::array<std::vector<int>, kValueGroupCount> codes;
  // The codes of an object's tags that the canonical form keeps; `own` sorts them as an
  // entity's own tags are sorted, else (vertices, attributes) all into the values part.
  const auto note = [&codes](const AcDbObject& object, bool own) {
    ForEachKeptTag(object, [&](int code, std::string_view, bool inXdata) {
      if (own && inXdata) codes[kGroupAttached].push_back(code);
      else if (own && IsCommonProperty(code)) codes[kGroupProperties].push_back(code);
      else codes[GroupOfValueCode(code)].push_back(code);
    });
  };
  note(entity, true);
  if (const AcDbObjectIdArray* subs = SubEntityIds(entity))
    for (const AcDbObjectId& id : *subs)
      if (AcDbObjectPointer<AcDbObject> sub(id, AcDb::kForRead); sub) note(*sub.get(), false);
  for (std::vector<int>& group : codes) {
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
  }
  return codes;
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
      PutName(context, upperAsciiName(layer));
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
        if (std::optional<std::u16string> lt = DataText(*record.get(), 6)) layerLinetypes.insert(upperAsciiName(*lt));
    }
  }

  std::map<std::string, bool, std::less<>> protectedText;  // per stored layer text
  // Model space in handle order (it mostly is already), each entity once: the content digest
  // takes the entities in that order.
  std::vector<std::pair<std::uint64_t, AcDbObjectId>> ids;
  {
    AcDbObjectPointer<AcDbBlockTableRecord> space(db->modelSpaceId(), AcDb::kForRead);
    if (space)
      for (auto it = newIterator(*space.get()); !it->done(); it->step())
        ids.emplace_back(it->objectId().handle().value(), it->objectId());
  }
  const auto byHandle = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(ids.begin(), ids.end(), byHandle)) std::stable_sort(ids.begin(), ids.end(), byHandle);
  ids.erase(std::unique(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            ids.end());
  content.entities.reserve(ids.size());
  for (const auto& [handle, id] : ids) {
    AcDbObjectPointer<AcDbEntity> entity(id, AcDb::kForRead);
    if (!entity || entity->dxfRecordName() == kTrackingRecordName) continue;
    const std::optional<std::string_view> raw = entity->layerText();
    const std::string rawKey(raw ? *raw : std::string_view("\n0"));
    auto known = protectedText.find(rawKey);
    if (known == protectedText.end()) {
      const std::u16string layer = entity->layer();
      bool onProtected = false;
      for (const std::u16string& w : wanted) onProtected = onProtected || sameSymbolName(layer, w);
      known = protectedText.emplace(rawKey, onProtected).first;
    }
    if (!known->second) continue;
    content.entities.push_back(canonical.Entity(*entity.get()));
  }
  content.content = canonical.ContentDigest();

  std::set<std::u16string> linetypes = canonical.uses().linetypes;
  linetypes.insert(layerLinetypes.begin(), layerLinetypes.end());
  PutAscii(context, "LTYPE");
  AppendTableRecords(db, "LTYPE", linetypes, context);
  PutAscii(context, "STYLE");
  AppendTableRecords(db, "STYLE", canonical.uses().textStyles, context);
  PutAscii(context, "DIMSTYLE");
  AppendTableRecords(db, "DIMSTYLE", canonical.uses().dimStyles, context);

  content.context = Sha256Of(context);

  content.picture = PictureDigest(db, pictureHandle);
  return content;
}

}  // namespace integrity
