#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <typeinfo>

#include "host/db/builtin_classes.h"
#include "host/db/class_pair_cache.h"
#include "host/db/dictionary.h"
#include "host/db/polyline.h"
#include "host/db/symbol_tables.h"
#include "host/dxf/custom_objects.h"
#include "host/dxf/dxf_io.h"
#include "host/dxf/tag_reader.h"

namespace cadhost::dxf {

namespace {

// Casts to T, remembering per C++ class of the object whether the class derives from T:
// a dynamic_cast that fails walks the class's bases comparing type names (the classes live
// in several shared libraries), which cost more than reading a short entity's lines. Only
// casts that succeed are made again.
template <class T>
class CastOncePerClass {
 public:
  T* operator()(AcDbObject* obj) {
    if (obj == nullptr) return nullptr;
    const std::type_info* type = &typeid(*obj);
    if (const bool* derives = derives_.find(type, nullptr)) return *derives ? dynamic_cast<T*>(obj) : nullptr;
    T* result = dynamic_cast<T*>(obj);
    derives_.keep(type, nullptr, result != nullptr);
    return result;
  }

 private:
  ClassPairCache<bool> derives_;
};


class Reader {
 public:
  Reader(DatabaseImpl& db) : db_(db), in_(db.fileText.view()) {}

  void run() {
    Tag t;
    if (db_.fileText.view().starts_with("AutoCAD Binary DXF")) return fail("binary DXF files are not supported");
    std::set<std::string> seen;
    while (!failed_) {
      if (!in_.next(t)) {
        if (!in_.error().empty()) return fail(in_.error());
        return fail("the file ends without EOF");
      }
      if (t.code == 999) continue;
      if (t.code != 0) return fail("a section was expected, found group " + std::to_string(t.code));
      if (t.value() == "EOF") break;
      if (t.value() != "SECTION") return fail("a section was expected, found \"" + shown(t.value()) + "\"");
      Tag name;
      if (!in_.next(name) || name.code != 2) return fail("a section without a name");
      std::string sname(name.value());
      if (!seen.insert(sname).second) return fail("section " + sname + " appears twice");
      db_.sectionOrder.push_back(sname);
      if (sname == "HEADER") header();
      else if (sname == "CLASSES") classes();
      else if (sname == "TABLES") tables();
      else if (sname == "BLOCKS") blocks();
      else if (sname == "ENTITIES") entities();
      else if (sname == "OBJECTS") objects();
      else raw(sname);
      if (failed_) return;
    }
    finish();
  }

 private:
  // Records the first fault; every loop of the reader stops once one is recorded.
  void fail(const std::string& what) {
    if (failed_) return;
    failed_ = true;
    error_ = what;
    errorLine_ = in_.line();
  }

 public:
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::size_t errorLine() const { return errorLine_; }

 private:
  static std::string shown(std::string_view v) {
    std::string s(v.substr(0, 40));
    for (char& c : s)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return s;
  }

  Tag need() {
    Tag t;
    if (!failed_ && !in_.next(t)) fail(in_.error().empty() ? "the file ends inside a section" : in_.error());
    return t;
  }

  // Reads a record's tags up to (not including) the next group 0, checking number values.
  TagList recordTags() {
    readRecordTags();
    return TagList(scratch_.begin(), scratch_.end());
  }

  // The same into scratch_, which keeps its memory from record to record, so that reading
  // costs no allocation per tag or per record. recordText_ is set to the record's text when
  // every tag in it is in the writer's form (TagReader::lastWasCanonical), else emptied.
  // With `skipTexts`, runs of group-1 texts in the writer's form are passed over without
  // being listed (while the record is in the writer's form so far); answers whether any were.
  bool readRecordTags(bool skipTexts = false) {
    TagList& tags = scratch_;
    tags.clear();
    const std::size_t start = in_.offset();
    std::size_t end = start;
    bool canonical = true, skipped = false;
    int depth = 0;
    while (!failed_) {
      if (skipTexts && canonical && in_.skipWriterTexts() > 0) {
        skipped = true;
        end = in_.offset();
        continue;
      }
      Tag t = need();
      if (failed_) break;
      if (t.code == 0) {
        in_.unread();
        break;
      }
      // Texts (codes 1 to 9 but the handle, 5) need no check; seal records are tens of
      // thousands of them.
      if (t.code > 9 || t.code == 5) check(t, depth);
      tags.push_back(t);
      canonical = canonical && in_.lastWasCanonical();
      end = in_.offset();
    }
    recordText_ = std::string_view();
    if (canonical && !tags.empty() && end - start < UINT32_MAX)
      recordText_ = db_.fileText.view().substr(start, end - start);
    return skipped;
  }

  // Checks a tag's value against its group code's type, and application-group nesting.
  void check(const Tag& t, int& depth) {
    if (t.code == 102) {
      if (!t.value().empty() && t.value().front() == '{') {
        if (depth) fail("an application group opens inside another");
        depth = 1;
      } else {
        depth = 0;
      }
    }
    auto type = tagTypeOf(t.code);
    if (type == TagType::kReal && !parseDouble(t.value())) fail("group " + std::to_string(t.code) + " needs a number, found \"" + shown(t.value()) + "\"");
    if ((type == TagType::kInt || type == TagType::kBool) && !parseInt(t.value()))
      fail("group " + std::to_string(t.code) + " needs an integer, found \"" + shown(t.value()) + "\"");
    const bool ownHandle = (t.code == 5 && !dimStyleRecord_) || t.code == 105;
    if ((type == TagType::kHandle || ownHandle) && !(t.value().empty() && !ownHandle) && !parseHex(t.value()))
      fail("group " + std::to_string(t.code) + " needs a handle, found \"" + shown(t.value()) + "\"");
  }

  void header() {
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code == 0) {
        if (t.value() == "ENDSEC") {
          // Handles below the seed belong to the file's records; reserved before any record
          // is read, so a record without a handle gets one no later record uses.
          // A seed at the top of the handle range would leave no handle to give.
          if (auto seed = db_.header.value("$HANDSEED"))
            if (auto h = parseHex(*seed); h && *h < (std::uint64_t{1} << 62)) db_.slotFor(*h, true);
          return;
        }
        fail("HEADER section is not closed");
      }
      if (t.code == 9) {
        db_.header.vars().push_back(HeaderStore::Var{std::string(t.value()), {}});
      } else if (!db_.header.vars().empty()) {
        db_.header.vars().back().values.push_back(t);
      } else if (t.code != 999) {
        fail("a header value without a variable name");
      }
    }
  }

  void classes() {
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code != 0) fail("CLASS expected");
      if (t.value() == "ENDSEC") return;
      if (t.value() != "CLASS") fail("CLASS expected, found \"" + shown(t.value()) + "\"");
      db_.classes.push_back(recordTags());
    }
  }

  // Creates the typed object for a record and registers its handle.
  // `text` is the record's text when the object may keep that instead of a tag list (see
  // AcDbObject::setFileText), else empty.
  AcDbObjectId makeObject(std::string_view name, const TagList& tags, bool isEntity, std::string_view text = {}) {
    TagView v(tags);
    long long flags = 0;
    if (name == "POLYLINE" || name == "VERTEX" || name == "DIMENSION") flags = v.integer("", 70).value_or(0);
    if (name == "INSERT" && isMultipleInsert(v)) flags = kMultipleInsert;
    const AcRxClass* cls = classForRecord(name, flags, isEntity);
    std::unique_ptr<AcDbObject> obj;
    if (cls && cls->isCustom()) obj = std::make_unique<AcDbProxyEntity>();  // made typed in finish()
    else if (cls) obj.reset(cls->create());
    if (!obj) obj = isEntity ? std::unique_ptr<AcDbObject>(new AcDbProxyEntity) : std::make_unique<AcDbObject>();
    obj->setRxClass(cls);
    obj->setDxfRecordName(name);
    std::uint64_t handle = 0;
    const int fiveCode = name == "DIMSTYLE" ? 105 : 5;  // see dimStyleRecord_
    if (!tags.empty() && (tags[0].code == fiveCode || tags[0].code == 105)) {
      handle = parseHex(tags[0].value()).value_or(0);
    } else {
      for (const auto& t : tags)
        if (t.code == fiveCode || t.code == 105) { handle = parseHex(t.value()).value_or(0); break; }
    }
    std::uint64_t owner = 0;
    if (auto o = v.ownerAt()) owner = parseHex(tags[*o].value()).value_or(0);
    if (handle != 0 && !text.empty()) obj->setFileText(text);
    else obj->mutableTags() = TagList(tags.begin(), tags.end());
    if (handle == 0) {
      if (!db_.r12 && name != "CLASS") {
        // A record without a handle gets one, written as its first tag.
        handle = db_.takeHandle();
        auto& tg = obj->mutableTags();
        tg.insert(tg.begin(), Tag(5, obj->textStore().keep(AcDbHandle(handle).toHex())));
      } else {
        handle = db_.takeHandle();
      }
    } else if (auto* s = db_.slotFor(handle, false); s && s->object) {
      fail("handle " + AcDbHandle(handle).toHex() + " is used twice");
      return {};
    }
    AcDbObjectId id = db_.add(std::move(obj), handle);
    id.slot()->ownerHandle = owner;
    return id;
  }

  // A record name at the current position ("0 NAME" already read by the caller).
  AcDbObjectId record(std::string_view name, bool isEntity) {
    // Runs of text tags are passed over unlisted while the record may be kept as its text,
    // which needs the writer's form throughout and a handle; a record that turns out to
    // need its tag list after all is read again with every tag listed.
    const TagReader::Mark start = in_.mark();
    const bool skipped = readRecordTags(true);
    if (!failed_ && skipped && (recordText_.empty() || !hasOwnHandle(scratch_))) {
      in_.reset(start);
      readRecordTags(false);
    }
    if (failed_) return {};
    return makeObject(name, scratch_, isEntity, recordText_);
  }

  // A block reference with rows and columns: it has the multiple-insert subclass, or more
  // than one column (group 70) or row (group 71).
  static bool isMultipleInsert(const TagView& v) {
    for (const Tag& t : v.tags())
      if (t.code == 100 && t.value() == "AcDbMInsertBlock") return true;
    return v.integer("", 70).value_or(1) > 1 || v.integer("", 71).value_or(1) > 1;
  }

  // Whether makeObject finds a handle of its own (the first group 5 or 105, not zero).
  static bool hasOwnHandle(const TagList& tags) {
    for (const Tag& t : tags)
      if (t.code == 5 || t.code == 105) return parseHex(t.value()).value_or(0) != 0;
    return false;
  }

  void tables() {
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code != 0) fail("TABLE expected");
      if (t.value() == "ENDSEC") return;
      if (t.value() != "TABLE") fail("TABLE expected, found \"" + shown(t.value()) + "\"");
      TagList head = recordTags();
      std::string tname(TagView(head).text("", 2).value_or(""));
      std::unique_ptr<AcDbSymbolTable> table;
      if (tname == "LAYER") table = std::make_unique<AcDbLayerTable>();
      else if (tname == "BLOCK_RECORD") table = std::make_unique<AcDbBlockTable>();
      else table = std::make_unique<AcDbSymbolTable>();
      AcDbSymbolTable* tp = table.get();
      AcDbObjectId tid = makeObjectFrom(std::move(table), "TABLE", std::move(head));
      if (failed_) return;
      db_.tables.push_back(tid);
      if (tname == "LAYER") db_.layerTable = tid;
      if (tname == "BLOCK_RECORD") db_.blockTable = tid;
      while (!failed_) {
        Tag r = need();
        if (failed_) return;
        if (r.code != 0) fail("a table record expected");
        if (r.value() == "ENDTAB") break;
        if (r.value() == "ENDSEC" || r.value() == "TABLE") fail("table " + tname + " is not closed");
        AcDbObjectId rid;
        if (r.value() == "LAYER") rid = makeObjectFrom(std::make_unique<AcDbLayerTableRecord>(), "LAYER", recordTags());
        else if (r.value() == "BLOCK_RECORD") rid = makeObjectFrom(std::make_unique<AcDbBlockTableRecord>(), "BLOCK_RECORD", recordTags());
        else {
          // Group 5 of a dimension style names a block in R12 drawings (the style's handle is
          // group 105 there).
          dimStyleRecord_ = r.value() == "DIMSTYLE";
          TagList tags = recordTags();
          dimStyleRecord_ = false;
          rid = makeObjectFrom(std::make_unique<AcDbSymbolTableRecord>(), r.value(), std::move(tags));
        }
        if (failed_) return;
        tp->records.push_back(rid);
      }
    }
  }

  AcDbObjectId makeObjectFrom(std::unique_ptr<AcDbObject> obj, std::string_view name, TagList tags) {
    AcDbObjectId id = makeObject(name, std::move(tags), false);
    if (failed_ || id.isNull()) return {};
    // Replace the generic object by the table-specific one, keeping the data.
    obj->mutableTags() = std::move(id.slot()->object->mutableTags());
    obj->textStore() = std::move(id.slot()->object->textStore());
    obj->setDxfRecordName(name);
    const AcRxClass* cls = name == "LAYER"          ? acrxFindClass("AcDbLayerTableRecord")
                           : name == "BLOCK_RECORD" ? acrxFindClass("AcDbBlockTableRecord")
                           : name == "TABLE"        ? acrxFindClass("AcDbSymbolTable")
                                                    : acrxFindClass("AcDbSymbolTableRecord");
    obj->setRxClass(cls);
    id.slot()->object = std::move(obj);
    id.slot()->object->attachSlot(id.slot());
    return id;
  }

  // Reads entities until `stop` ("ENDSEC" or "ENDBLK"); the stop record is left unread.
  void entityList(AcDbObjectIdArray& out, std::string_view stop) {
    AcDbObjectIdArray* subs = nullptr;
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code != 0) fail("an entity expected, found group " + std::to_string(t.code));
      if (t.value() == stop) {
        in_.unread();
        return;
      }
      if (t.value() == "ENDSEC" || t.value() == "ENDBLK" || t.value() == "SECTION" || t.value() == "EOF" ||
          t.value() == "BLOCK")
        fail("unexpected " + shown(t.value()) + " among entities");
      std::string_view name = t.value();
      AcDbObjectId id = record(name, true);
      if (failed_) return;
      AcDbObject* obj = id.slot()->object.get();
      if (subs && (name == "VERTEX" || name == "ATTRIB" || name == "SEQEND")) {
        subs->push_back(id);
        if (name == "SEQEND") subs = nullptr;
        continue;
      }
      subs = nullptr;
      out.push_back(id);
      if (auto* pl = asOldPolyline_(obj)) subs = &pl->subEntities;
      else if (auto* br = asBlockReference_(obj); br && obj->view().integer("", 66).value_or(0) == 1)
        subs = &br->subEntities;
    }
  }

  void blocks() {
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code != 0) fail("BLOCK expected");
      if (t.value() == "ENDSEC") return;
      if (t.value() != "BLOCK") fail("BLOCK expected, found \"" + shown(t.value()) + "\"");
      AcDbObjectId begin = record("BLOCK", true);
      if (failed_) return;
      AcDbObjectIdArray ents;
      entityList(ents, "ENDBLK");
      need();
      AcDbObjectId end = record("ENDBLK", true);
      if (failed_) return;
      pendingBlocks_.push_back({begin, end, std::move(ents)});
    }
  }

  void entities() {
    entityList(db_.entities, "ENDSEC");
    need();
  }

  void objects() {
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code != 0) fail("an object expected, found group " + std::to_string(t.code));
      if (t.value() == "ENDSEC") return;
      AcDbObjectId id = record(t.value(), false);
      if (failed_) return;
      db_.objects.push_back(id);
    }
  }

  void raw(const std::string& name) {
    RawSection s{name, {}};
    while (!failed_) {
      Tag t = need();
      if (failed_) return;
      if (t.code == 0 && t.value() == "ENDSEC") break;
      if (t.code == 0 && (t.value() == "SECTION" || t.value() == "EOF")) fail("section " + name + " is not closed");
      s.tags.push_back(t);
    }
    db_.rawSections.push_back(std::move(s));
  }

  AcDbBlockTableRecord* recordOf(AcDbObjectId id) {
    auto* s = id.slot();
    return s && s->object ? dynamic_cast<AcDbBlockTableRecord*>(s->object.get()) : nullptr;
  }

  void finish();

  struct PendingBlock {
    AcDbObjectId begin, end;
    AcDbObjectIdArray entities;
  };
  DatabaseImpl& db_;
  TagReader in_;
  bool failed_ = false;
  // Set while the record being read is a dimension style (group 5 is then a text).
  bool dimStyleRecord_ = false;
  std::string error_;
  std::size_t errorLine_ = 0;
  std::vector<PendingBlock> pendingBlocks_;
  TagList scratch_;
  std::string_view recordText_;
  CastOncePerClass<AcDbOldPolylineBase> asOldPolyline_;
  CastOncePerClass<AcDbBlockReference> asBlockReference_;
};

bool isModelOrPaper(std::u16string_view name, bool& model) {
  std::u16string up;
  for (char16_t c : name) up += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  model = up == u"*MODEL_SPACE";
  return model || up == u"*PAPER_SPACE";
}

void Reader::finish() {
  auto ver = db_.header.value("$ACADVER").value_or("AC1009");
  while (!ver.empty() && ver.back() == ' ') ver.pop_back();
  db_.release = ver;
  db_.r12 = ver <= "AC1009";
  if (!db_.r12 && (ver < "AC1015" || ver > "AC1032")) return fail("release " + ver + " is not supported");

  // Block records: found by their owner link, else by name; drawings without a block
  // record table (R12) get records of their own that are never written.
  AcDbBlockTable* bt = db_.blockTable.isNull() ? nullptr : dynamic_cast<AcDbBlockTable*>(db_.blockTable.slot()->object.get());
  auto findRecord = [&](const AcDbObject* begin) -> AcDbObjectId {
    std::uint64_t owner = begin->objectId().slot()->ownerHandle;
    AcDbObjectId id = db_.idOf(owner);
    if (recordOf(id)) return id;
    auto name = begin->view().text("", 2).value_or("");
    if (bt)
      for (auto r : bt->records)
        if (recordOf(r) && r.slot()->object->view().text("", 2) == name) return r;
    auto rec = std::make_unique<AcDbBlockTableRecord>();
    rec->setDxfRecordName("BLOCK_RECORD");
    rec->setRxClass(acrxFindClass("AcDbBlockTableRecord"));
    TextStore::Builder b;
    b.add(2, name);
    rec->mutableTags() = b.finish(rec->textStore());
    return db_.add(std::move(rec), 0);
  };
  for (auto& pb : pendingBlocks_) {
    AcDbObjectId rid = findRecord(pb.begin.slot()->object.get());
    auto* rec = recordOf(rid);
    // Two blocks for one record: keeping either would lose the other's entities on saving.
    if (!rec->blockBegin.isNull())
      return fail("block " + pb.begin.handle().toHex() + " belongs to block record " +
                  rid.handle().toHex() + ", which already has a block");
    rec->blockBegin = pb.begin;
    rec->blockEnd = pb.end;
    rec->entities = std::move(pb.entities);
    db_.blocks.push_back(rid);
    bool model = false;
    if (isModelOrPaper(db_.decodeText(rec->view().text("", 2).value_or("")), model)) (model ? db_.modelSpace : db_.paperSpace) = rid;
  }
  if (bt) {
    for (auto r : bt->records) {
      bool model = false;
      if (auto* rec = recordOf(r); rec && isModelOrPaper(rec->getName(), model)) {
        if (model && db_.modelSpace.isNull()) db_.modelSpace = r;
        if (!model && db_.paperSpace.isNull()) db_.paperSpace = r;
      }
    }
  }
  if (db_.modelSpace.isNull()) {
    if (!db_.r12 && db_.release >= "AC1015" && bt) return fail("the drawing has no *Model_Space block");
    auto rec = std::make_unique<AcDbBlockTableRecord>();
    rec->setDxfRecordName("BLOCK_RECORD");
    TextStore::Builder b;
    b.add(2, "*Model_Space");
    rec->mutableTags() = b.finish(rec->textStore());
    db_.modelSpace = db_.add(std::move(rec), 0);
  }
  for (auto id : db_.entities) {
    AcDbObjectId owner = db_.idOf(id.slot()->ownerHandle);
    AcDbBlockTableRecord* rec = recordOf(owner);
    // The ENTITIES section holds model and paper space; an entity there that names another
    // block's record would be saved twice, in that block and among the entities.
    if (rec && owner != db_.modelSpace && owner != db_.paperSpace)
      return fail("entity " + id.handle().toHex() + " among the entities belongs to block record " +
                  owner.handle().toHex() + ", which is neither model nor paper space");
    if (!rec) {
      bool paper = id.slot()->object->view().integer("AcDbEntity", 67).value_or(0) == 1;
      rec = recordOf(paper && !db_.paperSpace.isNull() ? db_.paperSpace : db_.modelSpace);
    }
    if (rec) rec->entities.push_back(id);
  }

  // The named-object dictionary is the first object of the OBJECTS section.
  for (auto id : db_.objects) {
    if (id.slot()->object->dxfRecordName() == "DICTIONARY") {
      db_.nod = id;
      break;
    }
  }
  if (db_.nod.isNull()) {
    if (!db_.r12 && std::find(db_.sectionOrder.begin(), db_.sectionOrder.end(), "OBJECTS") != db_.sectionOrder.end())
      return fail("the OBJECTS section has no named-object dictionary");
    auto dict = std::make_unique<AcDbDictionary>();
    db_.nod = db_.add(std::move(dict), 0);
    if (!db_.r12) {
      auto& tags = db_.nod.slot()->object->mutableTags();
      tags.insert(tags.begin(), {Tag(5, db_.nod.slot()->object->textStore().keep(AcDbHandle(db_.nod.handle()).toHex())),
                                 Tag(330, "0")});
      db_.objects.insert(db_.objects.begin(), db_.nod);
      if (std::find(db_.sectionOrder.begin(), db_.sectionOrder.end(), "OBJECTS") == db_.sectionOrder.end())
        db_.sectionOrder.push_back("OBJECTS");
    }
  }

  // Dictionaries must form a tree: an entry may not lead back to its own dictionary.
  for (auto id : db_.objects) {
    auto* dict = dynamic_cast<AcDbDictionary*>(id.slot()->object.get());
    if (!dict) continue;
    std::set<ObjectSlot*> path{id.slot()};
    std::vector<std::pair<AcDbObjectId, int>> stack{{id, 0}};
    std::size_t steps = 0;
    while (!stack.empty()) {
      auto [cur, depth] = stack.back();
      stack.pop_back();
      if (++steps > 1000000 || depth > 1000) return fail("dictionaries are nested too deeply");
      auto* d = dynamic_cast<AcDbDictionary*>(cur.slot()->object.get());
      if (!d) continue;
      for (auto& [name, child] : d->entries()) {
        if (child == id) return fail("dictionary " + AcDbHandle(id.handle()).toHex() + " owns itself");
        if (!child.isNull() && child.slot()->object && child.slot()->ownerHandle == cur.handle().value() &&
            dynamic_cast<AcDbDictionary*>(child.slot()->object.get()))
          stack.push_back({child, depth + 1});
      }
    }
  }

  std::string error;
  if (makeCustomObjects(db_, error) != Acad::eOk) return fail(error);
}

}  // namespace

Acad::ErrorStatus readFile(const std::string& path, FileText& text, std::string& error, DiskFile* read) {
  // A named pipe would block the open until a writer comes: refuse it before opening, and
  // open without blocking in case the name changed in between (the type is checked again).
  if (!checkRegularFile(path, error)) return Acad::eFileAccessErr;
  // Read straight into one buffer of the file's size: the drawing's text is the largest
  // thing the database holds, and a second copy would double the peak memory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const bool exists = errno != ENOENT && errno != ENOTDIR;
    error = "cannot read " + path + ": " + (exists ? "access denied" : "no such file");
    return exists ? Acad::eFileAccessErr : Acad::eFileNotFound;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  const DiskFile opened = inspectOpenFile(fd);
  if (!opened.regular) {
    error = "cannot read " + path + ": not a regular file";
    return Acad::eFileAccessErr;
  }
  if (read) *read = opened;
  const auto size = static_cast<std::size_t>(opened.size);
  char* buffer = text.allocate(size);
  if (!buffer) {
    error = "cannot read " + path + ": not enough memory for " + std::to_string(size) + " bytes";
    return Acad::eFileAccessErr;
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != size) {
    text.clear();
    error = "cannot read " + path + ": read error";
    return Acad::eFileAccessErr;
  }
  return Acad::eOk;
}

Acad::ErrorStatus readDrawing(DatabaseImpl& db, FileText text, std::string& error, std::string_view source) {
  db.clear();
  db.fileText = std::move(text);
  Reader reader(db);
  reader.run();
  if (reader.failed()) {
    error = "cannot read " + std::string(source) + ": " + reader.error() + ", at line " + std::to_string(reader.errorLine());
    return Acad::eInvalidDxfFile;
  }
  return Acad::eOk;
}

std::uint64_t nextHandle(const DatabaseImpl& db) { return db.peekHandle(); }

}  // namespace cadhost::dxf
