// Internal: the state behind AcDbDatabase, shared by host/db and the DXF reader and writer
// (host/dxf). Not for use outside host/.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/db/file_text.h"
#include "host/db/handle_table.h"
#include "host/db/object_slot.h"
#include "host/db/reactors.h"
#include "host/db/tag.h"
#include "platform/os/file_lock.h"

namespace cadhost {

// Header variables as tags: one entry per "9 $NAME" with the tags that follow it.
class HeaderStore final : public AcDbHeaderVars {
 public:
  struct Var {
    std::string name;
    TagList values;
  };
  bool has(std::string_view name) const override;
  std::optional<std::string> value(std::string_view name) const override;
  int groupCode(std::string_view name) const override;
  void set(std::string_view name, int groupCode, std::string_view value) override;
  std::optional<long long> intValue(std::string_view name) const override;
  void setInt(std::string_view name, long long value) override;
  std::vector<std::string> names() const override;

  void clear();
  std::vector<Var>& vars() { return vars_; }
  const std::vector<Var>& vars() const { return vars_; }
  // Sets a variable to several tags at once (points).
  void setTags(std::string_view name, const TagList& tags);
  TextStore& store() { return store_; }

 private:
  const Var* find(std::string_view name) const;
  std::vector<Var> vars_;
  TextStore store_;
};

// A section kept as it was read: THUMBNAILIMAGE, ACDSDATA and anything unknown.
struct RawSection {
  std::string name;
  TagList tags;
};

class DatabaseImpl {
 public:
  explicit DatabaseImpl(AcDbDatabase* self) : self_(self) {}
  ~DatabaseImpl();

  // Drops every object and section (ids issued so far become dangling).
  void clear();

  AcDbDatabase* self() const { return self_; }
  // The slot of a handle; with `create`, an empty slot is made for a handle not seen yet.
  ObjectSlot* slotFor(std::uint64_t handle, bool create);
  // Adds an object under `handle` (0: the next handle from $HANDSEED).
  AcDbObjectId add(std::unique_ptr<AcDbObject> object, std::uint64_t handle);
  AcDbObjectId idOf(std::uint64_t handle) const;
  std::uint64_t takeHandle();
  std::uint64_t peekHandle() const { return nextHandle_; }
  // Every slot, in creation order.
  const std::deque<ObjectSlot>& slots() const { return slots_; }

  // Converts texts between the file's encoding and UTF-16 (UTF-8 from AC1021 on, the
  // drawing's code page before, both with "\U+XXXX" escapes decoded).
  std::u16string decodeText(std::string_view raw) const;
  std::string encodeText(std::u16string_view text) const;
  bool isUtf8() const;
  // Iconv name of the drawing's code page ("CP936" for "ANSI_936").
  std::string codePageName() const;

  void notifyAppended(const AcDbObject* obj);
  void notifyModified(const AcDbObject* obj);
  void notifyErased(const AcDbObject* obj, bool erased);

  // ---- the file model, in section order ----
  FileText fileText;  // the text of the file read; tags of unchanged objects point here
  std::string release = "AC1027";
  bool r12 = false;
  HeaderStore header;
  std::vector<std::string> sectionOrder;
  std::vector<RawSection> rawSections;
  std::vector<TagList> classes;  // CLASS records (tags after "0 CLASS")
  TextStore classText;
  std::vector<AcDbObjectId> tables;    // TABLE objects, in file order
  std::vector<AcDbObjectId> blocks;    // block table records in BLOCKS order
  std::vector<AcDbObjectId> entities;  // ENTITIES section order
  std::vector<AcDbObjectId> objects;   // OBJECTS section order
  // Tags found at the end of a section that belong to no record are kept here by name.
  AcDbObjectId nod, layerTable, blockTable, modelSpace, paperSpace;

  std::vector<AcDbDatabaseReactor*> reactors;
  std::string fileName, lastError;
  bool readOnly = false, saveFailed = false;
  std::uint64_t savesDone = 0;  // successful saves, so the host can tell a module saved
  // The drawing lock this database holds on the file it writes, from lockFile() until the
  // database is destroyed; a save to another file takes that file's lock along.
  platform::FileLock fileLock;
  // The file a save would replace (links followed) and its state when it was read or last
  // saved; a save refuses to replace it once the state differs. Unset for a new drawing.
  std::string watchedTarget;
  DiskFile watchedState;

 private:
  AcDbDatabase* self_;
  std::deque<ObjectSlot> slots_;
  HandleTable byHandle_;
  std::uint64_t nextHandle_ = 1;
  friend class ::AcDbDatabase;
};

// Text conversions used by the database and the DXF code (UTF-16 <-> file text).
std::u16string decodeEscapes(std::u16string_view text);

}  // namespace cadhost
