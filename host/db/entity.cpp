/*
 * Answers entity properties from the object's stored tags. Each single getter reads one group code
 * inside a named subclass through indexedView, falls back to a default when the tag is absent, and
 * converts degrees to radians or object coordinates to world coordinates where the class needs it.
 * Each values() method gathers all of a class's fields in one walk over the tags via
 * findFirst2Inline. It shares the helper formulas above with the single getters, so both give the
 * same numbers. Layer and colour first try short scans of the raw tags or the unsplit file text
 * before the general look-up. Setters write tags back, passing text through the database's
 * encoding when the object has one.
 */
#include "host/db/entity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/db/database_impl.h"
#include "host/db/ocs.h"
#include "host/db/symbol_tables.h"
#include "host/db/tag_index.h"

namespace {
// Degrees to radians: 90 * kDeg gives pi/2.
constexpr double kDeg = std::numbers::pi / 180.0;
constexpr const char* kEnt = "AcDbEntity";
// These are the fallbacks values() uses for an absent point and an absent normal. kUpNormal is the
// same +Z that normalIn falls back to.
constexpr AcGeVector3d kNoPoint{0, 0, 0};
constexpr AcGeVector3d kUpNormal{0, 0, 1};

// The formulas shared by the single queries and the values() of each class.
double arcTotalAngle(double start, double end) {
  // fmod keeps the sign of end - start, so a result of zero or less is wrapped into (0, 2pi].
  // Start 350 degrees and end 10 degrees give -340 degrees, which becomes 20 degrees. Equal angles
  // give a full 2pi.
  double a = std::fmod(end - start, 2 * std::numbers::pi);
  if (a <= 0) a += 2 * std::numbers::pi;
  return a;
}
AcGeVector3d ellipseMinorAxis(const AcGeVector3d& normal, const AcGeVector3d& major, double ratio) {
  // normal x major is scaled by ratio / |normal|. For a major axis lying in the plane, this leaves
  // a vector of length |major| * ratio. The 1e-300 floor keeps a zero normal from dividing by
  // zero.
  return normal.crossProduct(major) * (ratio / std::max(normal.length(), 1e-300));
}
double paramToAngle(double p, double ratio) {
  // Turns an ellipse parameter into the angle of its point, mapped into [0, 2pi). With ratio 0.5
  // and p = pi/4, atan2(0.354, 0.707) gives about 0.464 rad.
  double a = std::atan2(ratio * std::sin(p), std::cos(p));
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}
// The text direction of a multiline text without group 11: the rotation (group 50, degrees,
// as drawings hold it) turned into a direction in the plane of the text's normal.
AcGeVector3d mtextDirection(double rotationDegrees, const AcGeVector3d& normal) {
  const double r = rotationDegrees * kDeg;
  return cadhost::ocsToWcs({std::cos(r), std::sin(r), 0}, normal);
}

// A point the drawing stores in the entity's object coordinates, as the world-coordinate
// query answers it: the stored digits when the entity lies in the world's XY plane, else the
// converted value (a TagPoint whose coordinates are all fallbacks).
cadhost::TagPoint worldPoint(const cadhost::TagPoint& stored, const cadhost::TagPoint& normal) {
  // With no group 210 at all, the stored point comes back untouched, so its present flags still
  // show which digits the drawing held.
  if (!normal.x.present && !normal.y.present && !normal.z.present) return stored;
  const AcGeVector3d n = normal.value();
  if (cadhost::isWorldPlaneNormal(n)) return stored;
  const AcGePoint3d w = cadhost::ocsToWcs(stored.value(), n);
  return {{{}, false, w.x}, {{}, false, w.y}, {{}, false, w.z}};
}

// The colour as colorIndex() reads it, from the value of group 62 (nothing: by layer).
unsigned short colourFrom(std::optional<long long> v) {
  // An absent group 62 gives 256, by layer.
  if (!v) return 256;
  return static_cast<unsigned short>(std::abs(*v));  // a negative colour marks a layer "off"
}

// The colour as colorIndex() reads it, from the text of group 62. Colours are one to three
// digits as a rule; anything else is read by the number reader.
unsigned short colourFromText(std::string_view text) {
  // The fast path covers texts of one to three digits, such as "7" or "256". A sign, a space or a
  // longer text goes to parseInt instead.
  if (!text.empty() && text.size() <= 3) {
    unsigned value = 0;
    bool digits = true;
    for (char c : text) {
      digits = digits && c >= '0' && c <= '9';
      // The digit sum runs on even after a non-digit, but it is used only when every character was
      // a digit. Three digits cannot overflow.
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits) return static_cast<unsigned short>(value);
  }
  return colourFrom(cadhost::parseInt(text));
}

// The last tag of each of `Codes` in the class's own subclass `marker` (`at` receives
// their indexes) and the colour, in one walk over the tags; answers the colour.
template <class Codes>
unsigned short findAllAndColour(const cadhost::TagView& view, std::string_view marker,
                                std::size_t (&at)[Codes::size]) {
  // One slot for the last group 62 of "AcDbEntity", found in the same walk as the class's codes in
  // marker.
  std::size_t colourAt[1];
  view.findFirst2Inline<cadhost::TagCodes<62>, Codes>(kEnt, colourAt, marker, at);
  const cadhost::TagList& tags = view.tags();
  // An index past the end means no group 62, so the colour is 256.
  if (colourAt[0] >= tags.size()) return 256;
  return colourFromText(tags[colourAt[0]].value());
}
}  // namespace

// Declared ahead because the AcDbStoredText members just below use it before its definition.
static std::u16string decodeFor(const AcDbObject* o, std::string_view raw);

bool AcDbStoredText::isPlainAscii() const {
  // The decoder resolves "\U+XXXX" escapes; a text with "\U" or "\u" in it is decoded the
  // long way even when it holds no real escape.
  const std::string_view b = bytes();
  // A NUL byte or any byte of 0x80 and above means the text needs the decoder. So does a backslash
  // followed by U or u, as in "A\U+0041".
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0 || c >= 0x80) return false;
    if (c == '\\' && i + 1 < b.size() && (b[i + 1] == 'U' || b[i + 1] == 'u')) return false;
  }
  return true;
}

std::u16string AcDbStoredText::decoded() const { return decodeFor(owner_, bytes()); }

bool AcDbStoredText::isUtf8() const {
  // The same choice decodeFor makes.
  if (owner_ == nullptr) return false;
  // Matches decodeFor: only an object whose id has a slot with a database is decoded by that
  // database, so only then can the text be UTF-8.
  auto* slot = owner_->objectId().slot();
  return slot && slot->db && slot->db->isUtf8();
}

const AcRxClass* AcDbEntity::desc() { return acrxFindClass("AcDbEntity"); }

double AcDbEntity::realOr(std::string_view m, int code, double fallback) const {
  return indexedView().real(m, code).value_or(fallback);
}

AcGePoint3d AcDbEntity::pointOr(std::string_view m, int code, AcGePoint3d fallback) const {
  return indexedView().point(m, code).value_or(fallback);
}

AcGeVector3d AcDbEntity::normalIn(std::string_view m) const {
  // With no group 210 in the subclass the normal is +Z.
  return pointOr(m, 210, AcGeVector3d{0, 0, 1});
}

std::u16string AcDbEntity::layer() const {
  auto t = indexedView().text(kEnt, 8);
  // An entity without group 8 is on layer "0".
  if (!t) return u"0";
  auto* slot = objectId().slot();
  // Without a database, each stored byte is widened to one UTF-16 unit.
  return slot && slot->db ? slot->db->decodeText(*t) : std::u16string(t->begin(), t->end());
}

namespace {
// Where the first subclass marker (before any extended data) is "AcDbEntity", the last tag
// of `code` between it and the next marker (or extended data) outside application groups is
// what the subclass look-up answers: `found` receives its index (npos for none) in one short
// walk, and the answer is true. False for other layouts, which the look-up must answer.
bool lastInEntitySubclass(const cadhost::TagList& t, int code, std::size_t& found) {
  using cadhost::TagPlace;
  const std::size_t n = t.size();
  bool inGroup = false;
  // The first subclass marker decides. Reaching extended data (kEnd) before any marker leaves the
  // answer to the general look-up.
  for (std::size_t i = 0; i < n; ++i) {
    const TagPlace place = cadhost::placeInSubclass(t[i], inGroup);
    if (place == TagPlace::kEnd) return false;
    if (place != TagPlace::kMarker) continue;
    if (!cadhost::sameShortText(t[i].value(), kEnt)) return false;
    // Each later matching data tag overwrites found, so the last one in the subclass wins. inGroup
    // carries the application-group state from the outer walk into this one.
    found = std::string_view::npos;
    for (std::size_t j = i + 1; j < n; ++j) {
      const TagPlace own = cadhost::placeInSubclass(t[j], inGroup);
      if (own == TagPlace::kMarker || own == TagPlace::kEnd) break;
      if (own == TagPlace::kData && t[j].code == code) found = j;
    }
    // True even when nothing matched: the caller reads npos as "no tag" rather than "other
    // layout".
    return true;
  }
  return false;
}
}  // namespace

std::optional<std::string_view> AcDbEntity::layerText() const {
  // Collecting the entities of a layer asks this of every entity once; reading it from the
  // file text spares making tag lists for the entities that are then passed over.
  if (std::string_view text = unsplitFileText(); !text.empty()) return cadhost::findTagInText(text, kEnt, 8);
  const cadhost::TagList& t = tags();
  std::size_t at = std::string_view::npos;
  if (lastInEntitySubclass(t, 8, at)) {
    // Unlike layer(), a missing group 8 answers nullopt here and not "0".
    if (at == std::string_view::npos) return std::nullopt;
    return t[at].value();
  }
  // For other tag layouts, the indexed subclass look-up answers.
  return indexedView().text(kEnt, 8);
}

AcDbObjectId AcDbEntity::layerId() const {
  AcDbDatabase* db = database();
  // An entity outside a database has no layer table, so it answers a null id.
  if (!db) return {};
  AcDbLayerTable* table = nullptr;
  if (acdbOpenObject(table, db->layerTableId(), AcDb::kForRead) != Acad::eOk) return {};
  AcDbObjectId id;
  table->getAt(layer(), id);
  // The table is closed before returning, so it is not left open for read.
  table->close();
  return id;
}

Acad::ErrorStatus AcDbEntity::setLayer(std::u16string_view name) {
  // A failed write check counts only for an object whose id has a slot. An object not yet added to
  // a database is written regardless.
  if (auto es = assertWriteEnabled(); es != Acad::eOk && objectId().slot()) return es;
  auto* slot = objectId().slot();
  // Without a database, each UTF-16 unit is narrowed to one byte.
  std::string raw = slot && slot->db ? slot->db->encodeText(name) : std::string(name.begin(), name.end());
  setTagValue(kEnt, 8, raw);
  return Acad::eOk;
}

Acad::ErrorStatus AcDbEntity::setLayer(AcDbObjectId layerId) {
  AcDbLayerTableRecord* rec = nullptr;
  // The record is opened only to read its name. It is closed before the name is written into this
  // entity.
  if (auto es = acdbOpenObject(rec, layerId, AcDb::kForRead); es != Acad::eOk) return es;
  std::u16string name = rec->getName();
  rec->close();
  return setLayer(name);
}

unsigned short AcDbEntity::colorIndex() const {
  const cadhost::TagList& t = tags();
  std::size_t at = std::string_view::npos;
  // When the entity subclass comes first, a missing group 62 there answers 256 without building
  // the indexed view.
  if (lastInEntitySubclass(t, 62, at)) return at == std::string_view::npos ? 256 : colourFromText(t[at].value());
  return colorIndexIn(indexedView());
}

unsigned short AcDbEntity::colorIndexIn(const cadhost::TagView& view) { return colourFrom(view.integer(kEnt, 62)); }

Acad::ErrorStatus AcDbEntity::setColorIndex(unsigned short color) {
  if (auto es = assertWriteEnabled(); es != Acad::eOk && objectId().slot()) return es;
  setTagInt(kEnt, 62, color);
  return Acad::eOk;
}

Acad::ErrorStatus AcDbEntity::getStretchPoints(AcGePoint3dArray& points) const {
  // The base entity offers no stretch points: the array is emptied and eOk is returned.
  points.clear();
  return Acad::eOk;
}

// ---- lines, circles, arcs, ellipses ----
// The tags a new entity starts with, as constant text: the loader makes every entity through
// these constructors and then gives it its own tags, so the defaults cost no allocation.
constexpr std::string_view kLineHead = "100\nAcDbEntity\n  8\n0\n100\nAcDbLine\n";
// Each head holds the entity subclass with layer "0" and then the class's own marker, which
// setTag* calls later fill in.
constexpr std::string_view kCircleHead = "100\nAcDbEntity\n  8\n0\n100\nAcDbCircle\n";

// setFileText gives the new object its default tags as text, before the record name and runtime
// class are set.
AcDbLine::AcDbLine() { setFileText(kLineHead); setDxfRecordName("LINE"); setRxClass(acrxFindClass("AcDbLine")); }
// Delegates to the default constructor for the head tags, then adds both endpoints to the line
// subclass.
AcDbLine::AcDbLine(const AcGePoint3d& s, const AcGePoint3d& e) : AcDbLine() {
  setTagPoint("AcDbLine", 10, s);
  setTagPoint("AcDbLine", 11, e);
}
// Line endpoints come back as stored, with no ocsToWcs step, unlike the circle and text positions.
AcGePoint3d AcDbLine::startPoint() const { return pointOr("AcDbLine", 10); }
AcGePoint3d AcDbLine::endPoint() const { return pointOr("AcDbLine", 11); }
double AcDbLine::thickness() const { return realOr("AcDbLine", 39, 0); }
AcGeVector3d AcDbLine::normal() const { return normalIn("AcDbLine"); }
Acad::ErrorStatus AcDbLine::setStartPoint(const AcGePoint3d& p) { setTagPoint("AcDbLine", 10, p); return Acad::eOk; }
Acad::ErrorStatus AcDbLine::setEndPoint(const AcGePoint3d& p) { setTagPoint("AcDbLine", 11, p); return Acad::eOk; }

AcDbCircle::AcDbCircle() { setFileText(kCircleHead); setDxfRecordName("CIRCLE"); setRxClass(acrxFindClass("AcDbCircle")); }
AcDbCircle::AcDbCircle(const AcGePoint3d& c, double r) : AcDbCircle() {
  setTagPoint("AcDbCircle", 10, c);
  setTagDouble("AcDbCircle", 40, r);
}
// The center is stored in object coordinates and converted with this circle's normal.
AcGePoint3d AcDbCircle::center() const { return cadhost::ocsToWcs(pointOr("AcDbCircle", 10), normal()); }
double AcDbCircle::radius() const { return realOr("AcDbCircle", 40, 0); }
double AcDbCircle::thickness() const { return realOr("AcDbCircle", 39, 0); }
AcGeVector3d AcDbCircle::normal() const { return normalIn("AcDbCircle"); }
// With radius 2 the circumference is 4pi, about 12.566.
double AcDbCircle::circumference() const { return 2 * std::numbers::pi * radius(); }
double AcDbCircle::diameter() const { return 2 * radius(); }
Acad::ErrorStatus AcDbCircle::setRadius(double r) { setTagDouble("AcDbCircle", 40, r); return Acad::eOk; }
Acad::ErrorStatus AcDbCircle::setCenter(const AcGePoint3d& c) { setTagPoint("AcDbCircle", 10, c); return Acad::eOk; }

// An arc reads center, radius, thickness and normal from the "AcDbCircle" subclass, and only its
// angles from "AcDbArc".
AcGePoint3d AcDbArc::center() const { return cadhost::ocsToWcs(pointOr("AcDbCircle", 10), normal()); }
double AcDbArc::radius() const { return realOr("AcDbCircle", 40, 0); }
double AcDbArc::startAngle() const { return realOr("AcDbArc", 50, 0) * kDeg; }
double AcDbArc::endAngle() const { return realOr("AcDbArc", 51, 0) * kDeg; }
double AcDbArc::totalAngle() const { return arcTotalAngle(startAngle(), endAngle()); }
// Radius 2 over 90 degrees gives a length of pi.
double AcDbArc::length() const { return radius() * totalAngle(); }
double AcDbArc::thickness() const { return realOr("AcDbCircle", 39, 0); }
AcGeVector3d AcDbArc::normal() const { return normalIn("AcDbCircle"); }

AcGePoint3d AcDbEllipse::center() const { return pointOr("AcDbEllipse", 10); }
AcGeVector3d AcDbEllipse::majorAxis() const { return pointOr("AcDbEllipse", 11); }
AcGeVector3d AcDbEllipse::normal() const { return normalIn("AcDbEllipse"); }
// The ratio falls back to 1, a circle.
double AcDbEllipse::radiusRatio() const { return realOr("AcDbEllipse", 40, 1); }
AcGeVector3d AcDbEllipse::minorAxis() const { return ellipseMinorAxis(normal(), majorAxis(), radiusRatio()); }
// Groups 41 and 42 hold parameters, not angles, so both go through paramToAngle. The end falls
// back to parameter 2pi, a full ellipse.
double AcDbEllipse::startAngle() const { return paramToAngle(realOr("AcDbEllipse", 41, 0), radiusRatio()); }
double AcDbEllipse::endAngle() const {
  return paramToAngle(realOr("AcDbEllipse", 42, 2 * std::numbers::pi), radiusRatio());
}

// ---- points, rays, texts ----
AcGePoint3d AcDbPoint::position() const { return pointOr("AcDbPoint", 10); }
double AcDbPoint::thickness() const { return realOr("AcDbPoint", 39, 0); }
AcGeVector3d AcDbPoint::normal() const { return normalIn("AcDbPoint"); }
double AcDbPoint::ecsRotation() const { return realOr("AcDbPoint", 50, 0) * kDeg; }

AcGePoint3d AcDbRay::basePoint() const { return pointOr("AcDbRay", 10); }
AcGeVector3d AcDbRay::unitDir() const { return pointOr("AcDbRay", 11); }
// Base (1,2,0) with direction (1,0,0) gives (2,2,0).
AcGePoint3d AcDbRay::secondPoint() const { return basePoint() + unitDir(); }
AcGePoint3d AcDbXline::basePoint() const { return pointOr("AcDbXline", 10); }
AcGeVector3d AcDbXline::unitDir() const { return pointOr("AcDbXline", 11); }
AcGePoint3d AcDbXline::secondPoint() const { return basePoint() + unitDir(); }

// With a database, the text is decoded by its encoding. Without one, bytes are widened one to one.
static std::u16string decodeFor(const AcDbObject* o, std::string_view raw) {
  auto* slot = o->objectId().slot();
  if (slot && slot->db) return slot->db->decodeText(raw);
  return std::u16string(raw.begin(), raw.end());
}

// A missing group 1 decodes to an empty string.
std::u16string AcDbText::textString() const { return decodeFor(this, indexedView().text("AcDbText", 1).value_or("")); }
AcGePoint3d AcDbText::position() const { return cadhost::ocsToWcs(pointOr("AcDbText", 10), normal()); }
AcGePoint3d AcDbText::alignmentPoint() const { return cadhost::ocsToWcs(pointOr("AcDbText", 11), normal()); }
AcGeVector3d AcDbText::normal() const { return normalIn("AcDbText"); }
double AcDbText::height() const { return realOr("AcDbText", 40, 0); }
double AcDbText::widthFactor() const { return realOr("AcDbText", 41, 1); }
double AcDbText::rotation() const { return realOr("AcDbText", 50, 0) * kDeg; }

AcGePoint3d AcDbMText::location() const { return pointOr("AcDbMText", 10); }
// A stored group 11 direction wins. Otherwise the direction is built from the group 50 rotation
// and the normal.
AcGeVector3d AcDbMText::direction() const {
  if (auto d = indexedView().point("AcDbMText", 11)) return *d;
  return mtextDirection(realOr("AcDbMText", 50, 0), normalIn("AcDbMText"));
}
double AcDbMText::width() const { return realOr("AcDbMText", 41, 0); }
double AcDbMText::textHeight() const { return realOr("AcDbMText", 40, 0); }
std::u16string AcDbMText::contents() const {
  std::string raw;
  auto v = indexedView();
  // Every group 3 of the subclass in order, then group 1: "Hello " and "world" join to "Hello
  // world" before decoding.
  auto [b, e] = v.subclassRange("AcDbMText");
  for (std::size_t i = b; i < e; ++i)
    if (tags()[i].code == 3) raw += tags()[i].value();
  raw += v.text("AcDbMText", 1).value_or("");
  return decodeFor(this, raw);
}

AcGePoint3d AcDbShape::position() const { return cadhost::ocsToWcs(pointOr("AcDbShape", 10), normal()); }
double AcDbShape::size() const { return realOr("AcDbShape", 40, 0); }
std::u16string AcDbShape::name() const { return decodeFor(this, indexedView().text("AcDbShape", 2).value_or("")); }
double AcDbShape::rotation() const { return realOr("AcDbShape", 50, 0) * kDeg; }
double AcDbShape::widthFactor() const { return realOr("AcDbShape", 41, 1); }
double AcDbShape::oblique() const { return realOr("AcDbShape", 51, 0) * kDeg; }
double AcDbShape::thickness() const { return realOr("AcDbShape", 39, 0); }
AcGeVector3d AcDbShape::normal() const { return normalIn("AcDbShape"); }

// A solid keeps its values in the "AcDbTrace" subclass, just as a trace does.
AcGeVector3d AcDbSolid::normal() const { return normalIn("AcDbTrace"); }
double AcDbSolid::thickness() const { return realOr("AcDbTrace", 39, 0); }
AcGeVector3d AcDbTrace::normal() const { return normalIn("AcDbTrace"); }
double AcDbTrace::thickness() const { return realOr("AcDbTrace", 39, 0); }

// ---- viewports, multilines, references, dimensions, solids ----
double AcDbViewport::height() const { return realOr("AcDbViewport", 41, 0); }
double AcDbViewport::width() const { return realOr("AcDbViewport", 40, 0); }
AcGePoint3d AcDbViewport::centerPoint() const { return pointOr("AcDbViewport", 10); }
AcGePoint3d AcDbViewport::viewTarget() const { return pointOr("AcDbViewport", 17); }
AcGeVector3d AcDbViewport::viewDirection() const { return pointOr("AcDbViewport", 16, {0, 0, 1}); }
double AcDbViewport::viewHeight() const { return realOr("AcDbViewport", 45, 0); }
// Only x and y of the stored group 12 point are kept.
AcGePoint2d AcDbViewport::viewCenter() const { auto p = pointOr("AcDbViewport", 12); return {p.x, p.y}; }
double AcDbViewport::twistAngle() const { return realOr("AcDbViewport", 51, 0) * kDeg; }
// Lens length falls back to 50.
double AcDbViewport::lensLength() const { return realOr("AcDbViewport", 42, 50); }
double AcDbViewport::frontClipDistance() const { return realOr("AcDbViewport", 43, 0); }
double AcDbViewport::backClipDistance() const { return realOr("AcDbViewport", 44, 0); }
double AcDbViewport::snapAngle() const { return realOr("AcDbViewport", 50, 0) * kDeg; }
AcGePoint2d AcDbViewport::snapBasePoint() const { auto p = pointOr("AcDbViewport", 13); return {p.x, p.y}; }
AcGeVector2d AcDbViewport::snapIncrement() const { auto p = pointOr("AcDbViewport", 14); return {p.x, p.y}; }
double AcDbViewport::customScale() const {
  double vh = viewHeight();
  // Paper height over view height: height 10 and view height 40 give 0.25. A zero view height
  // gives 1.
  return vh != 0 ? height() / vh : 1.0;
}

double AcDbMline::scale() const { return realOr("AcDbMline", 40, 1); }
AcGeVector3d AcDbMline::normal() const { return normalIn("AcDbMline"); }

std::string_view AcDbBlockReference::ownMarker() const {
  // A reference with rows and columns keeps its values in a subclass of its own name.
  static const AcRxClass* const multiple = acrxFindClass("AcDbMInsertBlock");
  // The class is looked up once on first use. It is then compared with isA() to choose the
  // subclass that holds the values.
  return isA() == multiple ? "AcDbMInsertBlock" : "AcDbBlockReference";
}
AcGePoint3d AcDbBlockReference::position() const { return cadhost::ocsToWcs(pointOr(ownMarker(), 10), normal()); }
double AcDbBlockReference::rotation() const { return realOr(ownMarker(), 50, 0) * kDeg; }
AcGeVector3d AcDbBlockReference::normal() const { return normalIn(ownMarker()); }
Acad::ErrorStatus AcDbBlockReference::getStretchPoints(AcGePoint3dArray& points) const {
  // The single stretch point is the insertion point in world coordinates.
  points = {position()};
  return Acad::eOk;
}

AcGeVector3d AcDbDimension::normal() const { return normalIn("AcDbDimension"); }
Acad::ErrorStatus AcDbDimension::getStretchPoints(AcGePoint3dArray& points) const {
  points.clear();
  auto v = indexedView();
  // Every present point among groups 10, 11, 13, 14, 15 and 16 is added in that order, each looked
  // up with an empty marker.
  for (int code : {10, 11, 13, 14, 15, 16})
    if (auto p = v.point("", code)) points.push_back(*p);
  return Acad::eOk;
}

Acad::ErrorStatus AcDb3dSolid::getArea(double& area) const {
  area = 0;
  return Acad::eOk;
}
Acad::ErrorStatus AcDb3dSolid::getMassProp(AcDb3dSolidMassProps& props) const {
  props = AcDb3dSolidMassProps{};
  return Acad::eOk;
}
Acad::ErrorStatus AcDbBody::getStretchPoints(AcGePoint3dArray& points) const {
  points.clear();
  return Acad::eOk;
}

// ---- values(): one pass over a subclass for everything the single queries read ----

AcDbLine::Values AcDbLine::values() const {
  using Codes = cadhost::TagCodes<10, 11, 39, 210>;
  // at[i] holds the index of the i-th code in Codes. An absent tag gets an index that pointAt and
  // realAt turn into the fallback.
  std::size_t at[4];
  const cadhost::TagView v = view();
  const unsigned short colour = findAllAndColour<Codes>(v, "AcDbLine", at);
  return {v.pointAt(at[0], 10, kNoPoint), v.pointAt(at[1], 11, kNoPoint), v.realAt(at[2], 0),
          v.pointAt(at[3], 210, kUpNormal), colour};
}

AcDbCircle::Values AcDbCircle::values() const {
  using Codes = cadhost::TagCodes<10, 40, 39, 210>;
  std::size_t at[4];
  const cadhost::TagView v = view();
  const unsigned short colour = findAllAndColour<Codes>(v, "AcDbCircle", at);
  Values out{v.pointAt(at[0], 10, kNoPoint), v.realAt(at[1], 0), v.realAt(at[2], 0), v.pointAt(at[3], 210, kUpNormal),
             colour, 0, 0};
  // The center becomes world coordinates only off the world XY plane, as worldPoint decides.
  out.center = worldPoint(out.center, out.normal);
  // A missing radius reads as its fallback 0, so both derived lengths are 0.
  const double radius = out.radius.value();
  out.circumference = 2 * std::numbers::pi * radius;
  out.diameter = 2 * radius;
  return out;
}

AcDbArc::Values AcDbArc::values() const {
  // Two subclasses are walked at once, so the colour comes from colorIndex() and not from
  // findAllAndColour.
  std::size_t at[4], angleAt[2];
  const cadhost::TagView v = view();
  v.findFirst2Inline<cadhost::TagCodes<10, 40, 39, 210>, cadhost::TagCodes<50, 51>>("AcDbCircle", at, "AcDbArc",
                                                                                    angleAt);
  Values out{v.pointAt(at[0], 10, kNoPoint), v.realAt(at[1], 0), v.realAt(at[2], 0), v.pointAt(at[3], 210, kUpNormal),
             colorIndex(), 0, 0, 0, 0};
  out.center = worldPoint(out.center, out.normal);
  // Missing angles read as 0 degrees.
  out.startAngle = v.realAt(angleAt[0], 0).value() * kDeg;
  out.endAngle = v.realAt(angleAt[1], 0).value() * kDeg;
  out.totalAngle = arcTotalAngle(out.startAngle, out.endAngle);
  out.length = out.radius.value() * out.totalAngle;
  return out;
}

AcDbEllipse::Values AcDbEllipse::values() const {
  using Codes = cadhost::TagCodes<10, 11, 210, 40, 41>;
  std::size_t at[5];
  const cadhost::TagView v = view();
  const unsigned short colour = findAllAndColour<Codes>(v, "AcDbEllipse", at);
  // An absent group 40 gives ratio 1.
  Values out{v.pointAt(at[0], 10, kNoPoint), v.pointAt(at[1], 11, kNoPoint), v.pointAt(at[2], 210, kUpNormal),
             v.realAt(at[3], 1), colour, {}, 0};
  const double ratio = out.radiusRatio.value();
  out.minorAxis = ellipseMinorAxis(out.normal.value(), out.majorAxis.value(), ratio);
  out.startAngle = paramToAngle(v.realAt(at[4], 0).value(), ratio);
  return out;
}

AcDbPoint::Values AcDbPoint::values() const {
  using Codes = cadhost::TagCodes<10, 39, 210, 50>;
  std::size_t at[4];
  const cadhost::TagView v = view();
  const unsigned short colour = findAllAndColour<Codes>(v, "AcDbPoint", at);
  Values out{v.pointAt(at[0], 10, kNoPoint), v.realAt(at[1], 0), v.pointAt(at[2], 210, kUpNormal), colour, 0};
  // Rotation is stored in degrees and turned into radians.
  out.ecsRotation = v.realAt(at[3], 0).value() * kDeg;
  return out;
}

AcDbText::Values AcDbText::values() const {
  using Codes = cadhost::TagCodes<1, 10, 11, 210, 40, 41>;
  std::size_t at[6];
  const cadhost::TagView v = view();
  const unsigned short colour = findAllAndColour<Codes>(v, "AcDbText", at);
  // An absent group 1 gives empty bytes. AcDbStoredText keeps the bytes with this entity, so they
  // are decoded only when asked.
  const std::string_view text = at[0] < tags().size() ? tags()[at[0]].value() : std::string_view();
  // The normal is read once and used to convert both the position and the alignment point.
  const cadhost::TagPoint normal = v.pointAt(at[3], 210, kUpNormal);
  return {AcDbStoredText(this, text),
          worldPoint(v.pointAt(at[1], 10, kNoPoint), normal),
          worldPoint(v.pointAt(at[2], 11, kNoPoint), normal),
          normal,
          v.realAt(at[4], 0),
          v.realAt(at[5], 1),
          colour};
}

AcDbMText::Values AcDbMText::values() const {
  using Codes = cadhost::TagCodes<10, 11, 50, 41, 40, 1, 210>;
  std::size_t at[7];
  const cadhost::TagView v = indexedView();
  Values out;
  out.colorIndex = findAllAndColour<Codes>(v, "AcDbMText", at);
  out.location = v.pointAt(at[0], 10, kNoPoint);
  // A stored group 11 is used as it is. Otherwise pointAt falls back to the direction built from
  // rotation and normal.
  if (at[1] != std::string_view::npos) {
    out.direction = v.pointAt(at[1], 11, kNoPoint);
  } else {
    out.direction = v.pointAt(at[1], 11, mtextDirection(v.realAt(at[2], 0).value(), v.pointAt(at[6], 210, kUpNormal).value()));
  }
  out.width = v.realAt(at[3], 0);
  out.textHeight = v.realAt(at[4], 0);
  // The contents as contents() joins them: every group 3 of the subclass (application groups
  // included), then the group 1. Most texts have no group 3 and are used where they lie.
  const cadhost::TagList& t = tags();
  const std::string_view last = at[5] < t.size() ? t[at[5]].value() : std::string_view();
  auto [b, e] = v.subclassRange("AcDbMText");
  std::size_t chunks = 0;
  // The group 3 chunks are counted first, so the common text without chunks needs no joined copy.
  for (std::size_t i = b; i < e; ++i) chunks += t[i].code == 3 ? 1 : 0;
  if (chunks == 0) {
    // With no group 3, the stored text refers to the group 1 bytes where they lie.
    out.contents = AcDbStoredText(this, last);
  } else {
    std::string joined;
    for (std::size_t i = b; i < e; ++i)
      if (t[i].code == 3) joined += t[i].value();
    joined += last;
    // The joined copy is moved into the stored text, which keeps it from then on.
    out.contents = AcDbStoredText(this, std::move(joined));
  }
  return out;
}
