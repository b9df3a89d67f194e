/*
 * Loads and saves the fields of objects whose class is an application class, through a DWG-style
 * filer that reads from or writes to DXF tags instead of a binary stream. On load,
 * makeCustomObjects walks every slot, finds the class's field range with fieldRange and feeds it
 * to a fresh object's dwgInFields. On success the fresh object takes over the old tags and text
 * store and replaces the old object in its slot; on failure the old object only has its class
 * changed to a proxy. writeCustomFields goes the other way, running dwgOutFields into a tag
 * builder and splicing the result in place of the old field range. Each load status stays in the
 * slot, where customLoadStatus reads it by handle.
 */
#include "host/dxf/custom_objects.h"

#include "host/db/entity.h"
#include "host/db/text_codec.h"

namespace cadhost::dxf {

namespace {

// The saved fields of an application class, as tags after its subclass marker.
class TagFiler final : public AcDbDwgFiler {
 public:
  // Reading.
  TagFiler(DatabaseImpl* db, const TagList& tags, std::size_t begin, std::size_t end)
      : db_(db), tags_(&tags), pos_(begin), end_(end) {}
  // Writing.
  explicit TagFiler(DatabaseImpl* db) : db_(db) {}

  // The status is sticky: after the first failed read every later read returns it without taking a
  // tag.
  Acad::ErrorStatus filerStatus() const override { return status_; }
  // Each written kind maps to one fixed group code (90 for both 32-bit integers, 70, 290, 40, 1,
  // 10, and 330 or 340 for ids). The readers expect the same codes, so fields must be read back in
  // the kinds and order they were written.
  Acad::ErrorStatus writeInt32(std::int32_t v) override { out_.addInt(90, v); return Acad::eOk; }
  Acad::ErrorStatus writeUInt32(std::uint32_t v) override { out_.addInt(90, v); return Acad::eOk; }
  Acad::ErrorStatus writeInt16(std::int16_t v) override { out_.addInt(70, v); return Acad::eOk; }
  Acad::ErrorStatus writeBool(bool v) override { out_.addInt(290, v ? 1 : 0); return Acad::eOk; }
  Acad::ErrorStatus writeDouble(double v) override { out_.addDouble(40, v); return Acad::eOk; }
  Acad::ErrorStatus writeString(const std::u16string& v) override {
    std::string s;
    // Without a database, or with a UTF-8 one, texts are written as UTF-8; otherwise they use the
    // database's code page.
    encodeXrecordText(v, db_ ? db_->isUtf8() : true, db_ && !db_->isUtf8() ? db_->codePageName() : "", s);
    out_.add(1, s);
    return Acad::eOk;
  }
  Acad::ErrorStatus writePoint3d(const AcGePoint3d& v) override { out_.addPoint(10, v); return Acad::eOk; }
  Acad::ErrorStatus writeSoftPointerId(AcDbObjectId id) override { out_.add(330, id.handle().toHex()); return Acad::eOk; }
  Acad::ErrorStatus writeHardPointerId(AcDbObjectId id) override { out_.add(340, id.handle().toHex()); return Acad::eOk; }

  // The value is parsed as long long and then narrowed; a value that does not parse reads as 0,
  // yet the read still reports eOk.
  Acad::ErrorStatus readInt32(std::int32_t* v) override { long long x; auto es = readInt(90, x); *v = static_cast<std::int32_t>(x); return es; }
  Acad::ErrorStatus readUInt32(std::uint32_t* v) override { long long x; auto es = readInt(90, x); *v = static_cast<std::uint32_t>(x); return es; }
  Acad::ErrorStatus readInt16(std::int16_t* v) override { long long x; auto es = readInt(70, x); *v = static_cast<std::int16_t>(x); return es; }
  Acad::ErrorStatus readBool(bool* v) override { long long x; auto es = readInt(290, x); *v = x != 0; return es; }
  Acad::ErrorStatus readDouble(double* v) override {
    *v = 0;
    const Tag* t = take(40);
    if (!t) return status_;
    *v = parseDouble(t->value()).value_or(0);
    return Acad::eOk;
  }
  Acad::ErrorStatus readString(std::u16string* v) override {
    v->clear();
    const Tag* t = take(1);
    if (!t) return status_;
    *v = decodeXrecordText(t->value(), db_ ? db_->isUtf8() : true, db_ && !db_->isUtf8() ? db_->codePageName() : "");
    return Acad::eOk;
  }
  Acad::ErrorStatus readPoint3d(AcGePoint3d* v) override {
    *v = {};
    const Tag* x = take(10);
    if (!x) return status_;
    v->x = parseDouble(x->value()).value_or(0);
    // The x, y and z tags must come in a row as 10, 20 and 30; if one is missing, the coordinates
    // after it stay 0 and the status is set by take.
    if (const Tag* y = take(20)) v->y = parseDouble(y->value()).value_or(0); else return status_;
    if (const Tag* z = take(30)) v->z = parseDouble(z->value()).value_or(0); else return status_;
    return Acad::eOk;
  }
  Acad::ErrorStatus readSoftPointerId(AcDbObjectId* id) override { return readId(330, id); }
  Acad::ErrorStatus readHardPointerId(AcDbObjectId* id) override { return readId(340, id); }

  TextStore::Builder& out() { return out_; }

 private:
  // Takes the next tag only if its code matches. It sets eEndOfFile past the range (always, for a
  // writing filer without tags) and eBadFieldType on another code, leaving the position unchanged.
  const Tag* take(int code) {
    if (status_ != Acad::eOk) return nullptr;
    if (!tags_ || pos_ >= end_) { status_ = Acad::eEndOfFile; return nullptr; }
    const Tag& t = (*tags_)[pos_];
    if (t.code != code) { status_ = Acad::eBadFieldType; return nullptr; }
    ++pos_;
    return &t;
  }
  Acad::ErrorStatus readInt(int code, long long& x) {
    x = 0;
    const Tag* t = take(code);
    if (!t) return status_;
    x = parseInt(t->value()).value_or(0);
    return Acad::eOk;
  }
  Acad::ErrorStatus readId(int code, AcDbObjectId* id) {
    *id = {};
    const Tag* t = take(code);
    if (!t) return status_;
    // A handle that does not parse, or has no database to resolve it, gives a null id but still
    // eOk.
    if (auto h = parseHex(t->value()); h && db_) *id = db_->idOf(*h);
    return Acad::eOk;
  }

  DatabaseImpl* db_ = nullptr;
  const TagList* tags_ = nullptr;
  // The field range fieldRange found; reads never go past end_.
  std::size_t pos_ = 0, end_ = 0;
  Acad::ErrorStatus status_ = Acad::eOk;
  TextStore::Builder out_;
};

// The range of the class's own fields: after its subclass marker (or, without one, after
// the last marker), up to extended data. {n, n} when there is no marker at all.
std::pair<std::size_t, std::size_t> fieldRange(const AcDbObject& obj, const std::string& className, bool& own) {
  const TagList& t = obj.tags();
  const std::size_t end = TagView(t).xdataBegin();
  std::size_t start = end, last = end;
  own = false;
  // Only the tags before extended data are scanned. With [100 AcDbEntity, 100 TestTracker, 90,
  // 330, 100 Other], own is set at index 1, start is 2, and the range returns as {2, 4} at the
  // next marker.
  for (std::size_t i = 0; i < end; ++i) {
    if (t[i].code != 100) continue;
    last = i + 1;
    if (t[i].value() == className) {
      start = i + 1;
      own = true;
    } else if (own) {
      return {start, i};
    }
  }
  // Without its own marker the range starts after the last marker seen, for example {1, end} for
  // [100 AcDbEntity, 90 ...], and own stays false.
  return own ? std::pair{start, end} : std::pair{last, end};
}

}  // namespace

Acad::ErrorStatus makeCustomObjects(DatabaseImpl& db, std::string& error) {
  (void)error;
  for (const auto& slotRef : db.slots()) {
    auto& slot = const_cast<ObjectSlot&>(slotRef);
    if (!slot.object) continue;
    const AcRxClass* cls = slot.object->isA();
    if (!cls || !cls->isCustom()) continue;
    // A class whose factory returns null is left as loaded.
    std::unique_ptr<AcDbObject> typed(cls->create());
    if (!typed) continue;
    AcDbObject& old = *slot.object;
    bool own = false;
    auto [b, e] = fieldRange(old, cls->name(), own);
    TagFiler filer(&db, old.tags(), b, e);
    Acad::ErrorStatus es = typed->dwgInFields(&filer);
    // The status is kept on success too, so customLoadStatus reports eOk for objects that loaded.
    slot.loadStatus = es;
    if (es != Acad::eOk) {
      // Kept as a proxy: the record is written back exactly as read.
      old.setRxClass(acrxFindClass("AcDbProxyEntity"));
      continue;
    }
    // Tags and text store are moved before the slot's object is replaced, because old refers to
    // the object that assignment destroys.
    typed->mutableTags() = std::move(old.mutableTags());
    typed->textStore() = std::move(old.textStore());
    typed->setDxfRecordName(old.dxfRecordName());
    slot.object = std::move(typed);
    // The new object is tied to the slot so that it can find its database again.
    slot.object->attachSlot(&slot);
  }
  return Acad::eOk;
}

void writeCustomFields(AcDbObject& obj) {
  const AcRxClass* cls = obj.isA();
  if (!cls || !cls->isCustom()) return;
  auto* slot = obj.objectId().slot();
  TagFiler filer(slot ? slot->db : nullptr);
  // If dwgOutFields fails, the tags are left as they were.
  if (obj.dwgOutFields(&filer) != Acad::eOk) return;
  bool own = false;
  auto [b, e] = fieldRange(obj, cls->name(), own);
  TagList& t = obj.mutableTags();
  TextStore::Builder all;
  // Without its own marker the fields go just before extended data, after a marker added below,
  // and every earlier tag is kept.
  if (!own) b = e = TagView(t).xdataBegin();
  // Values are copied into a fresh builder because the old text store is replaced at the end.
  for (std::size_t i = 0; i < b; ++i) all.add(t[i].code, t[i].value());
  if (!own) all.add(100, cls->name());
  TextStore fieldsStore;
  // The fields are finished into their own store and copied again into the builder, so that store
  // can end with this call.
  TagList fields = filer.out().finish(fieldsStore);
  for (const auto& f : fields) all.add(f.code, f.value());
  for (std::size_t i = e; i < t.size(); ++i) all.add(t[i].code, t[i].value());
  TextStore store;
  TagList fresh = all.finish(store);
  obj.textStore() = std::move(store);
  t = std::move(fresh);
}

Acad::ErrorStatus customLoadStatus(const DatabaseImpl& db, AcDbHandle handle) {
  AcDbObjectId id = db.idOf(handle.value());
  // A handle that is not in the database gives eKeyNotFound instead of a slot status.
  return id.isNull() ? Acad::eKeyNotFound : id.slot()->loadStatus;
}

}  // namespace cadhost::dxf
