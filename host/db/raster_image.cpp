/*
 * Makes and edits raster image records by reading and writing their tags. Image definitions hold
 * the picture file's name, and after load() its pixel size (group 10) and a loaded flag (group
 * 280). Image entities keep their orientation vectors per pixel (groups 11 and 12), scaled by the
 * size in group 13, so setImageDefId must change the size between getOrientation and
 * setOrientation. Creating an image dictionary and linking an image's reactor fail while the
 * raster module flag is off. linkRasterImage writes the reactor's handle into the image's group
 * 360.
 */
#include "host/db/raster_image.h"

#include <fstream>

#include "host/db/database_impl.h"
#include "host/db/dictionary.h"
#include "host/db/text_codec.h"
#include "platform/os/codepage.h"

namespace {
bool g_rasterModuleLoaded = false;
constexpr const char* kImg = "AcDbRasterImage";
constexpr const char* kDef = "AcDbRasterImageDef";

// Big- and little-endian 32-bit reads of four bytes; the caller must supply at least four readable
// bytes.
std::uint32_t be32(const unsigned char* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint32_t le32(const unsigned char* p) { return (std::uint32_t(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0]; }
}  // namespace

void acdbSetRasterModuleLoaded(bool loaded) { g_rasterModuleLoaded = loaded; }
bool acdbRasterModuleLoaded() { return g_rasterModuleLoaded; }

AcDbRasterImageDef::AcDbRasterImageDef() {
  setDxfRecordName("IMAGEDEF");
  setRxClass(acrxFindClass("AcDbRasterImageDef"));
  cadhost::TextStore::Builder b;
  b.add(100, kDef);
  b.add(90, "0");
  b.add(1, "");
  b.addPoint(10, {0, 0, 0}, false);
  b.addPoint(11, {1, 1, 0}, false);
  b.add(280, "0");
  b.add(281, "0");
  mutableTags() = b.finish(textStore());
}

// Returns null when db is null, when the named-object dictionary cannot be opened, or when it has
// no ACAD_IMAGE_DICT entry.
AcDbObjectId AcDbRasterImageDef::imageDictionary(AcDbDatabase* db) {
  if (!db) return {};
  AcDbDictionary* nod = nullptr;
  if (acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForRead) != Acad::eOk) return {};
  AcDbObjectId id;
  nod->getAt(u"ACAD_IMAGE_DICT", id);
  nod->close();
  return id;
}

Acad::ErrorStatus AcDbRasterImageDef::createImageDictionary(AcDbDatabase* db, AcDbObjectId& dictId) {
  if (!acdbRasterModuleLoaded()) return Acad::eImageModuleNotLoaded;
  if (!db) return Acad::eNullObjectPointer;
  // An existing dictionary is returned as it is, and the raster variables are then not checked.
  dictId = imageDictionary(db);
  if (!dictId.isNull()) return Acad::eOk;
  AcDbDictionary* nod = nullptr;
  if (auto es = acdbOpenObject(nod, db->namedObjectsDictionaryId(), AcDb::kForWrite); es != Acad::eOk) return es;
  auto* dict = new AcDbDictionary();
  Acad::ErrorStatus es = nod->setAt(u"ACAD_IMAGE_DICT", dict, dictId);
  if (es == Acad::eOk) {
    dict->close();
    // The raster variables are added only when missing, and only after the dictionary itself was
    // stored.
    if (!nod->has(u"ACAD_IMAGE_VARS")) {
      auto* vars = new AcDbRasterVariables();
      vars->setDxfRecordName("RASTERVARIABLES");
      vars->setRxClass(acrxFindClass("AcDbRasterVariables"));
      cadhost::TextStore::Builder b;
      b.add(100, "AcDbRasterVariables");
      b.add(90, "0");
      b.add(70, "1");
      b.add(71, "1");
      b.add(72, "3");
      vars->mutableTags() = b.finish(vars->textStore());
      AcDbObjectId varsId;
      // When storing fails, the variables object never entered the dictionary and is deleted here;
      // this failure does not change the returned status.
      if (nod->setAt(u"ACAD_IMAGE_VARS", vars, varsId) == Acad::eOk) vars->close();
      else delete vars;
    }
  } else {
    // setAt failed, so the new dictionary was never added and is freed here; es carries that
    // failure to the caller.
    delete dict;
  }
  nod->close();
  return es;
}

Acad::ErrorStatus AcDbRasterImageDef::setSourceFileName(std::u16string_view path) {
  auto* slot = objectId().slot();
  // Inside a database the database's text codec encodes the name; outside one the default file
  // encoding is used.
  std::string raw = slot && slot->db ? slot->db->encodeText(path) : cadhost::encodeFileText(path, true, "");
  setTagValue(kDef, 1, raw);
  return Acad::eOk;
}

std::u16string AcDbRasterImageDef::sourceFileName() const {
  auto t = view().text(kDef, 1).value_or("");
  auto* slot = objectId().slot();
  return slot && slot->db ? slot->db->decodeText(t) : cadhost::decodeFileText(t, true, "");
}

Acad::ErrorStatus AcDbRasterImageDef::load() {
  // Only the first 32 bytes are read: enough for the PNG IHDR width and height at offsets 16 and
  // 20, or the BMP header's width and height at offsets 18 and 22. A file shorter than 32 bytes
  // fails.
  std::string path = platform::Utf16ToUtf8Lossy(sourceFileName());
  std::ifstream in(path, std::ios::binary);
  unsigned char h[32] = {};
  if (!in || !in.read(reinterpret_cast<char*>(h), sizeof h)) return Acad::eImageFileUnreadable;
  double w = 0, hgt = 0;
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::equal(png, png + 8, h)) {
    w = be32(h + 16);
    hgt = be32(h + 20);
  } else if (h[0] == 'B' && h[1] == 'M') {
    w = static_cast<std::int32_t>(le32(h + 18));
    // A BMP height may be negative (rows stored top-down), so its absolute value is taken.
    hgt = std::abs(static_cast<std::int32_t>(le32(h + 22)));
  } else {
    return Acad::eImageFileUnreadable;
  }
  // The size goes to group 10 and the flag to group 280. size() and isLoaded() read these two
  // tags, so a failed load leaves both as they were.
  setTagPoint(kDef, 10, {w, hgt, 0});
  setTagValue(kDef, 280, "1");
  return Acad::eOk;
}

bool AcDbRasterImageDef::isLoaded() const { return view().integer(kDef, 280).value_or(0) == 1; }
AcGeVector2d AcDbRasterImageDef::size() const {
  auto p = view().point(kDef, 10).value_or(AcGePoint3d{});
  return {p.x, p.y};
}

AcDbRasterImage::AcDbRasterImage() {
  setDxfRecordName("IMAGE");
  setRxClass(acrxFindClass("AcDbRasterImage"));
  cadhost::TextStore::Builder b;
  b.add(100, "AcDbEntity");
  b.add(8, "0");
  b.add(100, kImg);
  b.add(90, "0");
  b.addPoint(10, {});
  b.addPoint(11, {1, 0, 0});
  b.addPoint(12, {0, 1, 0});
  b.addPoint(13, {1, 1, 0}, false);
  b.add(340, "0");
  b.add(70, "1");
  b.add(280, "0");
  b.add(281, "50");
  b.add(282, "50");
  b.add(283, "0");
  b.add(360, "0");
  b.add(71, "1");
  b.add(91, "2");
  b.addPoint(14, {-0.5, -0.5, 0}, false);
  b.addPoint(14, {0.5, 0.5, 0}, false);
  mutableTags() = b.finish(textStore());
}

// Gives (0, 0) when the definition is not loaded in memory or is not an image definition;
// setImageDefId then uses a 1×1 size.
static AcGeVector2d defSize(AcDbObjectId defId) {
  auto* s = defId.slot();
  if (!s || !s->object) return {0, 0};
  auto* def = dynamic_cast<AcDbRasterImageDef*>(s->object.get());
  return def ? def->size() : AcGeVector2d{0, 0};
}

Acad::ErrorStatus AcDbRasterImage::setImageDefId(AcDbObjectId defId) {
  setTagValue(kImg, 340, defId.handle().toHex());
  AcGeVector2d sz = defSize(defId);
  if (sz.x <= 0 || sz.y <= 0) sz = {1, 1};
  // Size and clip boundary follow the picture; the pixel vectors are rescaled so that the
  // image keeps its extent.
  AcGePoint3d o;
  AcGeVector3d u, v;
  // The orientation is read with the old size, so the vectors cover the whole picture.
  // setOrientation then divides them by the new size. Example: old size 1×1 with u stored (1,0,0),
  // new size 200×100: u is stored as (0.005,0,0) and still spans one unit.
  getOrientation(o, u, v);
  setTagPoint(kImg, 13, {sz.x, sz.y, 0});
  setOrientation(o, u, v);
  auto& t = mutableTags();
  std::size_t n = 0;
  // Clip vertices are stored as a group 14 followed by its y in group 24. The first pair becomes
  // (-0.5, -0.5) and every later pair becomes (sz.x - 0.5, sz.y - 0.5), the outer pixel corners.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].code == 14 && t[i + 1].code == 24) {
      double x = n == 0 ? -0.5 : sz.x - 0.5, y = n == 0 ? -0.5 : sz.y - 0.5;
      t[i] = cadhost::Tag(14, textStore().keep(cadhost::formatDouble(x)));
      t[i + 1] = cadhost::Tag(24, textStore().keep(cadhost::formatDouble(y)));
      ++n;
    }
  }
  return Acad::eOk;
}

AcDbObjectId AcDbRasterImage::imageDefId() const {
  auto* s = objectId().slot();
  // Null when the image is not in a database or group 340 is not hex; reactorId does the same with
  // group 360.
  auto h = cadhost::parseHex(view().text(kImg, 340).value_or(""));
  return s && s->db && h ? s->db->idOf(*h) : AcDbObjectId();
}

AcDbObjectId AcDbRasterImage::reactorId() const {
  auto* s = objectId().slot();
  auto h = cadhost::parseHex(view().text(kImg, 360).value_or(""));
  return s && s->db && h ? s->db->idOf(*h) : AcDbObjectId();
}

Acad::ErrorStatus AcDbRasterImage::setOrientation(const AcGePoint3d& origin, const AcGeVector3d& u, const AcGeVector3d& v) {
  auto sz = view().point(kImg, 13).value_or(AcGePoint3d{1, 1, 0});
  // A missing size counts as 1×1. A zero or negative size is refused with eInvalidInput before any
  // tag changes.
  if (sz.x <= 0 || sz.y <= 0) return Acad::eInvalidInput;
  setTagPoint(kImg, 10, origin);
  setTagPoint(kImg, 11, u * (1.0 / sz.x));
  setTagPoint(kImg, 12, v * (1.0 / sz.y));
  return Acad::eOk;
}

void AcDbRasterImage::getOrientation(AcGePoint3d& origin, AcGeVector3d& u, AcGeVector3d& v) const {
  auto sz = view().point(kImg, 13).value_or(AcGePoint3d{1, 1, 0});
  origin = pointOr(kImg, 10);
  // This is the inverse of setOrientation: the stored per-pixel vectors times the pixel size.
  u = pointOr(kImg, 11) * sz.x;
  v = pointOr(kImg, 12) * sz.y;
}

void AcDbRasterImage::setDisplayOpt(ImageDisplayOpt option, bool value) {
  long long f = view().integer(kImg, 70).value_or(0);
  // Read-modify-write of the group 70 bit flags, so the other options are kept.
  f = value ? (f | option) : (f & ~static_cast<long long>(option));
  setTagInt(kImg, 70, f);
}

bool AcDbRasterImage::isSetDisplayOpt(ImageDisplayOpt option) const {
  return (view().integer(kImg, 70).value_or(0) & option) != 0;
}

Acad::ErrorStatus AcDbRasterImage::setImageTransparency(bool value) {
  setDisplayOpt(kTransparent, value);
  return Acad::eOk;
}
bool AcDbRasterImage::isImageTransparent() const { return isSetDisplayOpt(kTransparent); }

Acad::ErrorStatus AcDbRasterImage::getStretchPoints(AcGePoint3dArray& points) const {
  AcGePoint3d o;
  AcGeVector3d u, v;
  getOrientation(o, u, v);
  // Counter-clockwise from the origin. Example: o=(0,0,0), u=(2,0,0), v=(0,1,0) gives
  // (0,0),(2,0),(2,1),(0,1).
  points = {o, o + u, o + u + v, o + v};
  return Acad::eOk;
}

namespace cadhost {

Acad::ErrorStatus linkRasterImage(AcDbDatabase* db, AcDbRasterImage* image) {
  if (!acdbRasterModuleLoaded()) return Acad::eImageModuleNotLoaded;
  // The image must already be in the database, because the reactor's tags take the image's handle.
  AcDbObjectId defId = image->imageDefId();
  auto* reactor = new AcDbRasterImageDefReactor();
  reactor->setDxfRecordName("IMAGEDEF_REACTOR");
  reactor->setRxClass(acrxFindClass("AcDbRasterImageDefReactor"));
  TextStore::Builder b;
  b.add(330, image->handle().toHex());
  b.add(100, "AcDbRasterImageDefReactor");
  b.add(90, "2");
  b.add(330, image->handle().toHex());
  reactor->mutableTags() = b.finish(reactor->textStore());
  AcDbObjectId rid;
  // The reactor is added to the database before it gets an owner; if adding fails it is deleted
  // and the image is left untouched.
  if (auto es = db->addAcDbObject(rid, reactor); es != Acad::eOk) {
    delete reactor;
    return es;
  }
  reactor->setOwnerId(image->objectId());
  reactor->close();
  image->setTagValue(kImg, 360, rid.handle().toHex());
  // Only a definition that is loaded in memory is given the reactor.
  if (auto* s = defId.slot(); s && s->object) s->object->addPersistentReactor(rid);
  return Acad::eOk;
}

}  // namespace cadhost
