/*
 * Implements object ids, handles and the base object. Each object keeps its DXF tags either as a
 * pointer into unsplit file text or as a split tag list, plus a tag index that is built lazily and
 * rebuilt whenever changeCount_ moves. acdbOpenObject raises readers_ or sets writer_, and close()
 * undoes it, dropping cached index data when a write open or the last read open ends. The reactor,
 * extension-dictionary and setTag helpers all call tags() first so the list exists, then edit
 * tags_ directly and bump changeCount_ so the next tagIndex() call rebuilds.
 */
#include "host/db/object.h"

#include "host/db/database_impl.h"
#include "host/db/object_slot.h"
#include "host/db/tag_index.h"

using cadhost::ObjectSlot;

const AcDbObjectId AcDbObjectId::kNull;

AcDbHandle AcDbObjectId::handle() const { return slot_ ? AcDbHandle(slot_->handle) : AcDbHandle(); }
AcDbDatabase* AcDbObjectId::database() const { return slot_ ? slot_->owner : nullptr; }
bool AcDbObjectId::isErased() const { return slot_ && slot_->erased; }

// Emits hex digits from the lowest nibble up, then reverses them: 42 gives buf "A2" and the string
// "2A". The do-while makes a zero handle "0" rather than empty, and 17 bytes hold the 16 digits of
// any 64-bit value.
std::string AcDbHandle::toHex() const {
  char buf[17];
  int n = 0;
  std::uint64_t v = value_;
  do {
    buf[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v);
  std::string s;
  while (n) s += buf[--n];
  return s;
}

bool AcDbHandle::fromHex(std::string_view text) {
  auto v = cadhost::parseHex(text);
  if (!v) return false;
  value_ = *v;
  return true;
}

AcDbObject::AcDbObject() = default;
AcDbObject::~AcDbObject() = default;

cadhost::TagIndex& AcDbObject::tagIndex() const {
  // Calling tags() first splits any pending file text before the index looks at the list.
  const cadhost::TagList& list = tags();
  if (!index_) index_ = std::make_unique<cadhost::TagIndex>();
  // The index is rebuilt only when it no longer matches this list and change count, so each
  // mutableTags() call or setTag edit forces a fresh build on the next query.
  if (!index_->describes(list, changeCount_)) index_->build(list, changeCount_);
  return *index_;
}

cadhost::TagView AcDbObject::indexedView() const { return cadhost::TagView(tags(), &tagIndex()); }

void AcDbObject::setFileText(std::string_view text) {
  // Any earlier tag list is dropped; an empty text leaves fileText_ null, so tags() splits nothing
  // and answers the empty list.
  tags_ = cadhost::TagList();
  fileText_ = text.empty() ? nullptr : text.data();
  fileTextSize_ = static_cast<std::uint32_t>(text.size());
}

void AcDbObject::splitFileText() const {
  std::string_view text(fileText_, fileTextSize_);
  // The pointer is cleared before splitting, so tags() and mutableTags() split at most once; the
  // local view still holds the text for splitTagLines.
  fileText_ = nullptr;
  fileTextSize_ = 0;
  tags_ = cadhost::splitTagLines(text);
}

const AcRxClass* AcDbObject::desc() { return acrxFindClass("AcDbObject"); }
// Falls back to the AcDbObject class when setRxClass was never called.
const AcRxClass* AcDbObject::isA() const { return cls_ ? cls_ : desc(); }

AcDbObjectId AcDbObject::objectId() const { return AcDbObjectId(slot_); }
AcDbHandle AcDbObject::handle() const { return slot_ ? AcDbHandle(slot_->handle) : AcDbHandle(); }
AcDbDatabase* AcDbObject::database() const { return slot_ ? slot_->owner : nullptr; }

AcDbObjectId AcDbObject::ownerId() const {
  // The owner handle is resolved through the database on each call; an object without a slot or
  // database has a null owner.
  if (!slot_ || !slot_->db) return {};
  return slot_->db->idOf(slot_->ownerHandle);
}

Acad::ErrorStatus AcDbObject::setOwnerId(AcDbObjectId owner) {
  if (!slot_) return Acad::eNotInDatabase;
  // The slot's owner handle is always updated, but the group 330 tag is only rewritten, and the
  // object marked modified, when the record already has an owner tag; none is added.
  slot_->ownerHandle = owner.handle().value();
  tags();  // the tag list exists from here on
  if (auto i = view().ownerAt()) {
    ++changeCount_;
    tags_[*i] = cadhost::Tag(330, text_.keep(owner.handle().toHex()));
    modified_ = true;
  }
  return Acad::eOk;
}

bool AcDbObject::isErased() const { return slot_ && slot_->erased; }
bool AcDbObject::isReadEnabled() const { return readers_ > 0 || writer_; }
bool AcDbObject::isWriteEnabled() const { return writer_; }

Acad::ErrorStatus AcDbObject::assertWriteEnabled() const {
  return writer_ ? Acad::eOk : Acad::eNotOpenForWrite;
}

Acad::ErrorStatus AcDbObject::upgradeOpen() {
  if (writer_) return Acad::eOk;
  // Only a sole reader can become the writer, its read open turning into the write open that
  // close() later ends; with several readers, or none, eWasOpenedForWrite is answered.
  if (readers_ != 1) return Acad::eWasOpenedForWrite;
  readers_ = 0;
  writer_ = true;
  return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::close() {
  if (!slot_) {
    // An object never added to a database belongs to whoever created it; closing ends it.
    delete this;
    return Acad::eOk;
  }
  // Ending a write open drops the whole tag index, Extra included. The database is told only about
  // objects that are not new, and the new flag is cleared so that later write opens are reported.
  if (writer_) {
    writer_ = false;
    modified_ = true;
    index_.reset();
    if (!newObject_ && slot_->db) slot_->db->notifyModified(this);
    newObject_ = false;
    return Acad::eOk;
  }
  if (readers_ > 0) {
    // The small index is kept for the next open (signing and verifying read every entity
    // twice); what typed classes derived from the tags (vertices, loops) can be as large as
    // the tags themselves and is only kept while the object is open.
    if (--readers_ == 0 && index_) index_->extra.reset();
    return Acad::eOk;
  }
  return Acad::eNotOpenForRead;
}

Acad::ErrorStatus AcDbObject::erase(bool erasing) {
  if (Acad::ErrorStatus es = assertWriteEnabled(); es != Acad::eOk) return es;
  if (!slot_) return Acad::eNotInDatabase;
  // Erasing an erased object answers eWasErased, and un-erasing a live one is a plain eOk; only a
  // real change reaches notifyErased.
  if (slot_->erased == erasing) return erasing ? Acad::eWasErased : Acad::eOk;
  slot_->erased = erasing;
  if (slot_->db) slot_->db->notifyErased(this, erasing);
  return Acad::eOk;
}

AcDbObjectId AcDbObject::extensionDictionary() const {
  tags();  // the tag list exists from here on
  bool inGroup = false;
  for (const auto& t : tags_) {
    // Each 102 tag opens or closes an application group, so inGroup is true only from
    // "{ACAD_XDICTIONARY" up to the next 102 tag, its closing brace.
    if (t.code == 102) {
      inGroup = t.value() == "{ACAD_XDICTIONARY";
      continue;
    }
    if (inGroup && t.code == 360 && slot_ && slot_->db)
      if (auto h = cadhost::parseHex(t.value())) return slot_->db->idOf(*h);
    // The first subclass marker ends the search, since application groups come before it; handles
    // that do not parse are skipped.
    if (t.code == 100) break;
  }
  return {};
}

// Uses the same scan as extensionDictionary, collecting every parsable 330 handle inside the
// reactor group; with no slot or database the list is empty.
AcDbObjectIdArray AcDbObject::getPersistentReactors() const {
  tags();  // the tag list exists from here on
  AcDbObjectIdArray ids;
  bool inGroup = false;
  for (const auto& t : tags_) {
    if (t.code == 102) {
      inGroup = t.value() == "{ACAD_REACTORS";
      continue;
    }
    if (inGroup && t.code == 330 && slot_ && slot_->db)
      if (auto h = cadhost::parseHex(t.value())) ids.push_back(slot_->db->idOf(*h));
    if (t.code == 100) break;
  }
  return ids;
}

void AcDbObject::addPersistentReactor(AcDbObjectId reactor) {
  tags();  // the tag list exists from here on
  // A reactor already listed is not added twice.
  for (auto id : getPersistentReactors())
    if (id == reactor) return;
  const std::string hex = reactor.handle().toHex();
  // Inside an existing reactor group, else a new group placed after the handle and any
  // other application groups, where DXF expects it.
  std::size_t at = std::string::npos;
  bool inGroup = false;
  // The first 102 tag after "{ACAD_REACTORS" is its closing brace, so the new 330 goes at the end
  // of the existing group.
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    if (tags_[i].code == 102 && tags_[i].value() == "{ACAD_REACTORS") inGroup = true;
    else if (inGroup && tags_[i].code == 102) { at = i; break; }
  }
  ++changeCount_;
  if (at != std::string::npos) {
    tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(at), cadhost::Tag(330, text_.keep(hex)));
    return;
  }
  std::size_t pos = 0;
  while (pos < tags_.size() && (tags_[pos].code == 5 || tags_[pos].code == 105)) ++pos;
  cadhost::TextStore::Builder b;
  b.add(102, "{ACAD_REACTORS");
  b.add(330, hex);
  b.add(102, "}");
  auto group = b.finish(text_);
  tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(pos), group.begin(), group.end());
}

Acad::ErrorStatus AcDbObject::removePersistentReactor(AcDbObjectId reactor) {
  tags();  // the tag list exists from here on
  const std::string hex = reactor.handle().toHex();
  bool inGroup = false;
  // Removes only the first 330 in the reactor group whose parsed handle equals the reactor's; an
  // unparsable tag never matches.
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    if (tags_[i].code == 102) {
      inGroup = tags_[i].value() == "{ACAD_REACTORS";
      continue;
    }
    if (inGroup && tags_[i].code == 330 && cadhost::parseHex(tags_[i].value()) == reactor.handle().value()) {
      ++changeCount_;
      tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
      return Acad::eOk;
    }
  }
  (void)hex;
  return Acad::eKeyNotFound;
}

void AcDbObject::openedForModify(const AcDbObject*) {}
Acad::ErrorStatus AcDbObject::dwgInFields(AcDbDwgFiler*) { return Acad::eOk; }
Acad::ErrorStatus AcDbObject::dwgOutFields(AcDbDwgFiler*) const { return Acad::eOk; }
void AcDbObject::syncTags() {}

void AcDbObject::setTagValue(std::string_view marker, int code, std::string_view value) {
  tags();  // the tag list exists from here on
  ++changeCount_;
  auto v = view();
  // An existing tag is overwritten in place; otherwise the new tag goes at e, the end of the
  // subclass's range.
  if (auto i = v.find(marker, code)) {
    tags_[*i] = cadhost::Tag(code, text_.keep(value));
  } else {
    auto [b, e] = v.subclassRange(marker);
    (void)b;
    tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(e), cadhost::Tag(code, text_.keep(value)));
  }
  modified_ = true;
}

void AcDbObject::setTagDouble(std::string_view marker, int code, double value) {
  setTagValue(marker, code, cadhost::formatDouble(value));
}

void AcDbObject::setTagInt(std::string_view marker, int code, long long value) {
  setTagValue(marker, code, std::to_string(value));
}

void AcDbObject::setTagPoint(std::string_view marker, int code, const AcGePoint3d& p) {
  tags();  // the tag list exists from here on
  ++changeCount_;
  auto v = view();
  auto i = v.find(marker, code);
  if (!i) {
    auto [b, e] = v.subclassRange(marker);
    (void)b;
    cadhost::TextStore::Builder bl;
    bl.addPoint(code, p);
    auto pt = bl.finish(text_);
    tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(e), pt.begin(), pt.end());
    modified_ = true;
    return;
  }
  // A point is three consecutive tags with codes code, code+10 and code+20, so 10 gives 10, 20,
  // 30. Each is overwritten when its code is in place, else inserted there, so a point stored as
  // 10 and 20 only gains a 30 right after the 20.
  const double c[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k) {
    std::size_t j = *i + static_cast<std::size_t>(k);
    cadhost::Tag t(code + 10 * k, text_.keep(cadhost::formatDouble(c[k])));
    if (j < tags_.size() && tags_[j].code == code + 10 * k) tags_[j] = t;
    else tags_.insert(tags_.begin() + static_cast<std::ptrdiff_t>(j), t);
  }
  modified_ = true;
}

Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode,
                                 bool openErased) {
  // Clearing the out pointer first means every failure leaves the caller with no object.
  object = nullptr;
  ObjectSlot* slot = id.slot();
  if (!slot) return Acad::eNullObjectId;
  if (!slot->object) return Acad::eKeyNotFound;
  if (slot->erased && !openErased) return Acad::eWasErased;
  AcDbObject* obj = slot->object.get();
  // Any open is refused while a write open is active; read opens are only counted, so several
  // readers can share the object.
  if (obj->writer_) return Acad::eWasOpenedForWrite;
  if (mode == AcDb::kForWrite) {
    obj->writer_ = true;
    // Persistent reactors hear of every write open of the object they watch.
    for (AcDbObjectId r : obj->getPersistentReactors()) {
      // The watched object itself and ids with no loaded object are skipped. Reactors get
      // openedForModify without being opened, after writer_ is already set.
      if (r.slot() && r.slot()->object && r.slot()->object.get() != obj)
        r.slot()->object->openedForModify(obj);
    }
  } else {
    ++obj->readers_;
  }
  object = obj;
  return Acad::eOk;
}
