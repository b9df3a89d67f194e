/*
 * Implements a database's private state, its header-variable store and the public AcDbDatabase
 * calls over them. Objects live in slots found by handle through byHandle_; each slot records its
 * handle, its DatabaseImpl and the owning AcDbDatabase, and an AcDbObjectId is built from a slot
 * pointer and gives it back through slot(). Handles come from nextHandle_, which moves past every
 * handle a slot is made for, so a new handle never repeats one in use. Text is UTF-8 from release
 * AC1021 on and otherwise goes through the drawing's code page. addAcDbObject gives each new
 * object a handle, the tags a DXF record needs, a place in the OBJECTS list where that applies,
 * and reactor notices.
 */
#include "host/db/database.h"

#include "host/db/database_impl.h"
#include "host/db/entity.h"
#include "host/db/symbol_tables.h"
#include "host/db/text_codec.h"

namespace cadhost {

DatabaseImpl::~DatabaseImpl() = default;

// Returns to an empty database of release AC1027 whose handles restart at 1; the five well-known
// ids are reset along with the slots they point into.
void DatabaseImpl::clear() {
  fileText.clear();
  release = "AC1027";
  r12 = false;
  header.clear();
  sectionOrder.clear();
  rawSections.clear();
  classes.clear();
  classText.clear();
  tables.clear();
  blocks.clear();
  entities.clear();
  objects.clear();
  nod = layerTable = blockTable = modelSpace = paperSpace = AcDbObjectId();
  byHandle_.clear();
  slots_.clear();
  nextHandle_ = 1;
}

// An existing slot is returned whatever create says. byHandle_ keeps the new slot's address, so
// slots must stay where they are as more are added. A slot made for handle 0x2A while nextHandle_
// is 5 moves nextHandle_ to 0x2B.
ObjectSlot* DatabaseImpl::slotFor(std::uint64_t handle, bool create) {
  if (ObjectSlot* known = byHandle_.find(handle)) return known;
  if (!create) return nullptr;
  ObjectSlot& s = slots_.emplace_back();
  s.handle = handle;
  s.db = this;
  s.owner = self_;
  byHandle_.insert(handle, &s);
  if (handle >= nextHandle_) nextHandle_ = handle + 1;
  return &s;
}

// Handle 0 asks for a fresh handle. If the handle already has a slot, the object takes its place
// and the slot's previous object is destroyed by the unique_ptr assignment.
AcDbObjectId DatabaseImpl::add(std::unique_ptr<AcDbObject> object, std::uint64_t handle) {
  if (handle == 0) handle = takeHandle();
  ObjectSlot* s = slotFor(handle, true);
  s->object = std::move(object);
  s->object->attachSlot(s);
  return AcDbObjectId(s);
}

// Handle 0 and unknown handles both give a null id.
AcDbObjectId DatabaseImpl::idOf(std::uint64_t handle) const {
  if (handle == 0) return {};
  ObjectSlot* s = byHandle_.find(handle);
  return s ? AcDbObjectId(s) : AcDbObjectId();
}

// Skips handles already in use: with nextHandle_ at 5 and handles 5 and 6 taken, this returns 7
// and leaves nextHandle_ at 8.
std::uint64_t DatabaseImpl::takeHandle() {
  while (byHandle_.find(nextHandle_)) ++nextHandle_;
  return nextHandle_++;
}

// Compares release codes as strings; codes of equal length and digit width order as their numbers,
// so AC1024 counts as UTF-8 and AC1018 does not.
bool DatabaseImpl::isUtf8() const { return release >= "AC1021"; }

// A drawing without $DWGCODEPAGE is read as ANSI_1252.
std::string DatabaseImpl::codePageName() const {
  return iconvNameForDwgCodePage(header.value("$DWGCODEPAGE").value_or("ANSI_1252"));
}

std::u16string DatabaseImpl::decodeText(std::string_view raw) const {
  return decodeFileText(raw, isUtf8(), isUtf8() ? std::string() : codePageName());
}

std::string DatabaseImpl::encodeText(std::u16string_view text) const {
  return encodeFileText(text, isUtf8(), isUtf8() ? std::string() : codePageName());
}

// Loops over a copy of the list, so a reactor that adds or removes reactors during its call leaves
// the loop intact; everyone listed when the notice began receives it.
void DatabaseImpl::notifyAppended(const AcDbObject* obj) {
  for (auto* r : std::vector<AcDbDatabaseReactor*>(reactors)) r->objectAppended(self_, obj);
}
void DatabaseImpl::notifyModified(const AcDbObject* obj) {
  for (auto* r : std::vector<AcDbDatabaseReactor*>(reactors)) r->objectModified(self_, obj);
}
void DatabaseImpl::notifyErased(const AcDbObject* obj, bool erased) {
  for (auto* r : std::vector<AcDbDatabaseReactor*>(reactors)) r->objectErased(self_, obj, erased);
}

// ---- header variables ----
void HeaderStore::clear() {
  vars_.clear();
  store_.clear();
}
// A linear scan that returns the first variable with the name; names are kept unique by setTags.
const HeaderStore::Var* HeaderStore::find(std::string_view name) const {
  for (const auto& v : vars_)
    if (v.name == name) return &v;
  return nullptr;
}
bool HeaderStore::has(std::string_view name) const { return find(name) != nullptr; }
// Only a variable's first tag gives its value; a variable with no tags reads as absent.
std::optional<std::string> HeaderStore::value(std::string_view name) const {
  const Var* v = find(name);
  if (!v || v->values.empty()) return std::nullopt;
  return std::string(v->values.front().value());
}
// Zero means the variable is absent or has no tags, which setInt takes as "no code chosen yet".
int HeaderStore::groupCode(std::string_view name) const {
  const Var* v = find(name);
  return v && !v->values.empty() ? v->values.front().code : 0;
}
void HeaderStore::set(std::string_view name, int code, std::string_view value) {
  setTags(name, TagList{Tag(code, store_.keep(value))});
}
// Each value goes through store_.keep and the list holds what keep returns. A known variable keeps
// its place; a new one is appended, so names() lists variables in the order they were first set.
void HeaderStore::setTags(std::string_view name, const TagList& tags) {
  TagList kept;
  for (const auto& t : tags) kept.emplace_back(t.code, store_.keep(t.value()));
  for (auto& v : vars_)
    if (v.name == name) {
      v.values = std::move(kept);
      return;
    }
  vars_.push_back(Var{std::string(name), std::move(kept)});
}
std::optional<long long> HeaderStore::intValue(std::string_view name) const {
  auto v = value(name);
  return v ? parseInt(*v) : std::nullopt;
}
// Keeps the variable's existing group code; a new variable gets 70, so setInt("$X", 12) stores tag
// 70 with value "12".
void HeaderStore::setInt(std::string_view name, long long value) {
  int code = groupCode(name);
  set(name, code ? code : 70, std::to_string(value));
}
std::vector<std::string> HeaderStore::names() const {
  std::vector<std::string> out;
  for (const auto& v : vars_) out.push_back(v.name);
  return out;
}

}  // namespace cadhost

// ---- AcDbDatabase ----
AcDbDatabase::~AcDbDatabase() = default;

const std::string& AcDbDatabase::lastError() const { return impl_->lastError; }

bool AcDbDatabase::lastSaveFailed() const { return impl_->saveFailed; }
const std::string& AcDbDatabase::fileName() const { return impl_->fileName; }
void AcDbDatabase::setFileName(const std::string& path) { impl_->fileName = path; }
void AcDbDatabase::setReadOnly(bool readOnly) { impl_->readOnly = readOnly; }
bool AcDbDatabase::isReadOnly() const { return impl_->readOnly; }
std::string AcDbDatabase::release() const { return impl_->release; }
bool AcDbDatabase::canHoldSeals() const { return !impl_->r12; }
AcDbHeaderVars& AcDbDatabase::header() { return impl_->header; }
const AcDbHeaderVars& AcDbDatabase::header() const { return impl_->header; }
AcDbObjectId AcDbDatabase::namedObjectsDictionaryId() const { return impl_->nod; }
AcDbObjectId AcDbDatabase::layerTableId() const { return impl_->layerTable; }
AcDbObjectId AcDbDatabase::blockTableId() const { return impl_->blockTable; }
AcDbObjectId AcDbDatabase::modelSpaceId() const { return impl_->modelSpace; }

// The $CLAYER name, "0" when unset, is decoded and looked up in the layer table; the id stays null
// when the layer table's slot holds no symbol table.
AcDbObjectId AcDbDatabase::clayer() const {
  auto* s = impl_->layerTable.slot();
  auto* table = s && s->object ? dynamic_cast<AcDbSymbolTable*>(s->object.get()) : nullptr;
  AcDbObjectId id;
  if (table) table->getAt(impl_->decodeText(impl_->header.value("$CLAYER").value_or("0")), id);
  return id;
}

// Checks run in order: a slot with an object owned by this database, a LAYER record, not erased.
// The layer's group-2 name is stored as $CLAYER with code 8.
Acad::ErrorStatus AcDbDatabase::setClayer(AcDbObjectId layerId) {
  auto* s = layerId.slot();
  if (!s || !s->object || s->owner != this) return Acad::eInvalidInput;
  if (s->object->dxfRecordName() != "LAYER") return Acad::eWrongObjectType;
  if (s->erased) return Acad::eWasErased;
  auto name = s->object->view().text("", 2).value_or("0");
  impl_->header.set("$CLAYER", 8, name);
  return Acad::eOk;
}

// createIfNotFound has no effect; an unknown handle, or a slot with no object in it, gives
// eKeyNotFound.
Acad::ErrorStatus AcDbDatabase::getAcDbObjectId(AcDbObjectId& id, bool createIfNotFound, AcDbHandle handle) const {
  (void)createIfNotFound;
  id = impl_->idOf(handle.value());
  return id.isNull() || !id.slot()->object ? Acad::eKeyNotFound : Acad::eOk;
}

// From here the database owns the object through the unique_ptr built for it.
Acad::ErrorStatus AcDbDatabase::addAcDbObject(AcDbObjectId& id, AcDbObject* object) {
  if (!object) return Acad::eNullObjectPointer;
  if (!object->objectId().isNull()) return Acad::eAlreadyInDb;
  id = impl_->add(std::unique_ptr<AcDbObject>(object), 0);
  object->writer_ = true;
  object->newObject_ = true;
  object->setModifiedSinceLoad(true);
  // Objects of application classes start without tags: give them their record name and,
  // for entities, the common entity data.
  if (object->dxfRecordName().empty() && object->isA()) object->setDxfRecordName(object->isA()->dxfName());
  auto& tags = object->mutableTags();
  bool hasEntityMarker = false;
  for (const auto& t : tags) hasEntityMarker = hasEntityMarker || (t.code == 100 && t.value() == "AcDbEntity");
  if (dynamic_cast<AcDbEntity*>(object) && !hasEntityMarker) {
    cadhost::TextStore::Builder b;
    b.add(100, "AcDbEntity");
    b.add(8, "0");
    auto head = b.finish(object->textStore());
    tags.insert(tags.begin(), head.begin(), head.end());
  }
  // The handle is written as the object's first tag, as DXF expects.
  if (tags.empty() || tags.front().code != 5)
    tags.insert(tags.begin(), cadhost::Tag(5, object->textStore().keep(id.handle().toHex())));
  // Runs after the handle tag is placed, so pos starts at 1. Each application group, a 102 tag
  // through the 102 "}" tag, is skipped: for 5, 102 "{ACAD_XDICTIONARY", 360, 102 "}", 100, pos
  // reaches 4 and the owner tag goes before the 100. std::min covers a group left unclosed.
  if (object->view().ownerAt() == std::nullopt) {
    std::size_t pos = 1;
    while (pos < tags.size() && tags[pos].code == 102) {
      // Skip an application group.
      while (pos < tags.size() && !(tags[pos].code == 102 && tags[pos].value() == "}")) ++pos;
      ++pos;
    }
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(std::min(pos, tags.size())),
                cadhost::Tag(330, object->textStore().keep("0")));
  }
  // Everything outside entities goes to the OBJECTS section (tables and entities are
  // placed by their containers).
  const auto name = object->dxfRecordName();
  // Layer and block-record objects and all entities stay out of the OBJECTS list.
  if (name != "LAYER" && name != "BLOCK_RECORD" && !dynamic_cast<AcDbEntity*>(object))
    impl_->objects.push_back(id);
  impl_->notifyAppended(object);
  return Acad::eOk;
}

AcDbHandle AcDbDatabase::handseed() const { return AcDbHandle(impl_->peekHandle()); }

// A reactor already listed is not added again, so each notice reaches it once.
void AcDbDatabase::addReactor(AcDbDatabaseReactor* reactor) {
  for (auto* r : impl_->reactors)
    if (r == reactor) return;
  impl_->reactors.push_back(reactor);
}
void AcDbDatabase::removeReactor(AcDbDatabaseReactor* reactor) {
  std::erase(impl_->reactors, reactor);
}

// One function-local instance, built on first call and shared by every caller.
AcDbHostApplicationServices* acdbHostApplicationServices() {
  static AcDbHostApplicationServices services;
  return &services;
}
