/*
 * Turns a loaded drawing database back into DXF text. run() first calls prepare(), which brings
 * every object's tags up to date, moves $HANDSEED past the handles in use and adds the CLASS
 * records the objects need. It then writes the sections in the database's own order, each known
 * section from the database's lists and any other from its raw tags. Every tag goes through tag(),
 * which writes the code line and the value line. With a file descriptor the text leaves through
 * the process-wide save table in chunks, and ok() reports whether every write succeeded.
 */
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "host/db/dictionary.h"
#include "host/db/polyline.h"
#include "host/db/symbol_tables.h"
#include "host/dxf/custom_objects.h"
#include "host/dxf/dxf_io.h"
#include "host/dxf/save_file_ops.h"

namespace cadhost::dxf {

namespace {

class Writer {
 public:
  // With a file descriptor the text goes to the file in pieces of about 1 MiB, so a save
  // never holds a second copy of the whole drawing; without one it is collected in memory.
  explicit Writer(DatabaseImpl& db, int fd = -1) : db_(db), fd_(fd) {
    // With a file, flushing starts once the buffer reaches kChunk, so one chunk plus 4 KiB gives
    // room for the tag that crosses the mark; in memory the buffer starts at the size of the text
    // the drawing was loaded from plus 64 KiB.
    out_.reserve(fd >= 0 ? kChunk + 4096 : db.fileText.size() + (1u << 16));
  }
  bool ok() const { return ok_; }

  std::string run() {
    prepare();
    for (const auto& name : db_.sectionOrder) {
      tag(0, "SECTION");
      tag(2, name);
      // Names outside the six known sections are written from every raw section stored under that
      // name.
      if (name == "HEADER") header();
      else if (name == "CLASSES") classes();
      else if (name == "TABLES") tables();
      else if (name == "BLOCKS") blocks();
      else if (name == "ENTITIES") entities();
      else if (name == "OBJECTS") objects();
      else
        for (const auto& s : db_.rawSections)
          if (s.name == name) tags(s.tags);
      tag(0, "ENDSEC");
    }
    tag(0, "EOF");
    // The final flush writes whatever is left below kChunk; with a file the returned string is
    // then empty.
    flush();
    return std::move(out_);
  }

 private:
  void tag(int code, std::string_view value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, code);
    std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    // Codes are right-aligned to three places: 8 gives "  8", 10 gives " 10", and 1071 keeps its
    // four digits unpadded.
    if (n < 3) out_.append(3 - n, ' ');
    out_.append(buf, n);
    out_ += '\n';
    out_.append(value);
    out_ += '\n';
    if (fd_ >= 0 && out_.size() >= kChunk) flush();
  }
  void flush() {
    if (fd_ < 0) return;
    std::size_t done = 0;
    while (ok_ && done < out_.size()) {
      ssize_t n = saveFileOps().write(fd_, out_.data() + done, out_.size() - done);
      // A write returning zero or less marks the save failed and ends the loop; later flushes then
      // write nothing, though the buffer is still cleared so it stays bounded.
      if (n <= 0) ok_ = false;
      else done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }
  static constexpr std::size_t kChunk = 1u << 20;
  void tags(const TagList& list) {
    for (const auto& t : list) tag(t.code, t.value());
  }
  void object(AcDbObjectId id) {
    auto* s = id.slot();
    // An empty slot, a missing object or an erased object writes nothing, not even its record
    // name.
    if (!s || !s->object || s->erased) return;
    AcDbObject& o = *s->object;
    tag(0, o.dxfRecordName());
    // An object whose tags nobody asked for still has its text from the file, already in
    // the form tags are written in.
    if (std::string_view text = o.unsplitFileText(); !text.empty()) {
      out_.append(text);
      // The same chunk check as in tag() applies after this single large append.
      if (fd_ >= 0 && out_.size() >= kChunk) flush();
      return;
    }
    tags(o.tags());
  }
  static const AcDbObjectIdArray* subsOf(const AcDbObject& o) {
    // Old-style polylines and block references carry subEntities that are written right after
    // them; every other object has none.
    if (auto* p = dynamic_cast<const AcDbOldPolylineBase*>(&o)) return &p->subEntities;
    if (auto* b = dynamic_cast<const AcDbBlockReference*>(&o)) return &b->subEntities;
    return nullptr;
  }
  void entity(AcDbObjectId id) {
    // An erased entity is skipped together with its sub-entities; a sub-entity erased on its own
    // is skipped by object().
    if (id.isErased()) return;
    object(id);
    if (auto* s = id.slot(); s && s->object)
      if (const auto* subs = subsOf(*s->object))
        for (auto sub : *subs) object(sub);
  }

  // Brings changed objects' tags up to date and $HANDSEED past every handle in use.
  void prepare() {
    std::set<std::string> needClasses;
    for (const auto& slotRef : db_.slots()) {
      auto& slot = const_cast<ObjectSlot&>(slotRef);
      if (!slot.object) continue;
      // Erased objects are still synced, and custom fields are written only for objects modified
      // since load whose load status was eOk.
      slot.object->syncTags();
      if (slot.object->isModifiedSinceLoad() && slot.loadStatus == Acad::eOk) writeCustomFields(*slot.object);
      if (slot.erased) continue;
      auto name = slot.object->dxfRecordName();
      if (name == "IMAGE" || name == "IMAGEDEF" || name == "IMAGEDEF_REACTOR" || name == "RASTERVARIABLES")
        needClasses.insert(std::string(name));
      if (const AcRxClass* c = slot.object->isA(); c && c->isCustom()) needClasses.insert(c->dxfName());
    }
    // The seed is written for every release, R12 included, as group 5 in hex.
    db_.header.set("$HANDSEED", 5, AcDbHandle(db_.peekHandle()).toHex());
    if (needClasses.empty() || db_.r12) return;
    for (const auto& c : db_.classes)
      if (auto n = TagView(c).text("", 1)) needClasses.erase(std::string(*n));
    for (const auto& name : needClasses) addClass(name);
    if (std::find(db_.sectionOrder.begin(), db_.sectionOrder.end(), "CLASSES") == db_.sectionOrder.end()) {
      auto at = std::find(db_.sectionOrder.begin(), db_.sectionOrder.end(), "HEADER");
      // A drawing without a CLASSES section gets one right after HEADER, or first if there is no
      // HEADER.
      db_.sectionOrder.insert(at == db_.sectionOrder.end() ? db_.sectionOrder.begin() : at + 1, "CLASSES");
    }
  }

  void addClass(const std::string& dxfName) {
    struct Known { const char* dxf; const char* cpp; int flags; int entity; };
    static const Known known[] = {{"IMAGE", "AcDbRasterImage", 2047, 1},
                                  {"IMAGEDEF", "AcDbRasterImageDef", 0, 0},
                                  {"IMAGEDEF_REACTOR", "AcDbRasterImageDefReactor", 1, 0},
                                  {"RASTERVARIABLES", "AcDbRasterVariables", 0, 0}};
    TextStore::Builder b;
    bool found = false;
    for (const auto& k : known)
      if (dxfName == k.dxf) {
        b.add(1, k.dxf);
        b.add(2, k.cpp);
        b.add(3, "ISM");
        b.addInt(90, k.flags);
        // Release strings compare as text, which orders them correctly because they share the
        // ACnnnn form: AC1015 gets no group 91, AC1018 and AC1024 do.
        if (db_.release >= "AC1018") b.addInt(91, 0);
        b.addInt(280, 0);
        b.addInt(281, k.entity);
        found = true;
      }
    if (!found) {
      const AcRxClass* c = acrxFindClassByDxfName(dxfName);
      // A name with no registered class gets no CLASS record.
      if (!c) return;
      bool isEntity = false;
      // The class counts as an entity when AcDbEntity is anywhere on its parent chain, the class
      // itself included.
      for (const AcRxClass* p = c; p; p = p->myParent())
        if (p->name() == "AcDbEntity") isEntity = true;
      b.add(1, c->dxfName());
      b.add(2, c->name());
      b.add(3, c->appName());
      b.addInt(90, c->proxyFlags());
      if (db_.release >= "AC1018") b.addInt(91, 0);
      b.addInt(280, 0);
      b.addInt(281, isEntity ? 1 : 0);
    }
    // The record is stored in the database itself, so it is written by classes() and stays there
    // for later saves.
    db_.classes.push_back(b.finish(db_.classText));
  }

  void header() {
    for (const auto& v : db_.header.vars()) {
      tag(9, v.name);
      tags(v.values);
    }
  }
  void classes() {
    for (const auto& c : db_.classes) {
      tag(0, "CLASS");
      tags(c);
    }
  }
  void tables() {
    for (auto tid : db_.tables) {
      auto* t = dynamic_cast<AcDbSymbolTable*>(tid.slot()->object.get());
      if (!t) continue;
      tag(0, "TABLE");
      tags(t->tags());
      for (auto r : t->records) object(r);
      tag(0, "ENDTAB");
    }
  }
  void blocks() {
    for (auto rid : db_.blocks) {
      auto* rec = dynamic_cast<AcDbBlockTableRecord*>(rid.slot()->object.get());
      if (!rec || rid.isErased()) continue;
      object(rec->blockBegin);
      // Model and paper space contribute only their begin and end records here; their entities are
      // not listed in this section.
      if (rid != db_.modelSpace && rid != db_.paperSpace)
        for (auto e : rec->entities) entity(e);
      object(rec->blockEnd);
    }
  }
  void entities() {
    for (auto id : db_.entities) entity(id);
  }
  void objects() {
    for (auto id : db_.objects) object(id);
  }

  DatabaseImpl& db_;
  int fd_;
  bool ok_ = true;
  std::string out_;
};

}  // namespace

std::string writeDrawing(DatabaseImpl& db) { return Writer(db).run(); }

bool writeDrawingTo(DatabaseImpl& db, int fd) {
  Writer writer(db, fd);
  writer.run();
  // The returned text is empty here, as everything was flushed to fd; only the success flag
  // matters.
  return writer.ok();
}

}  // namespace cadhost::dxf
