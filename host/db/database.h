// AcDbDatabase: one drawing held in memory, read from and saved to an ASCII DXF file.
//
// The database owns every object of the drawing (through slots that object ids point at),
// the text buffer of the file it was read from, and its header variables. Objects are
// reached by opening their ids (host/db/object.h, acdbOpenObject) and must be closed again
// before the database is destroyed or saved. A database is used on one thread at a time
// (the host's main thread); nothing in it locks.
//
// Lifetime: a database lives until its owner (a document of the host runtime, or a test)
// deletes it; ids and open objects must not be used afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/ids.h"
#include "host/status.h"

class AcDbDatabaseReactor;
class AcDbObject;

namespace cadhost {
class DatabaseImpl;
}

// AcDbHeaderVars: the header variables of the drawing ("$ACADVER", "$HANDSEED",
// "$IMAGEFRAME", ...). Each variable holds one or more group-code/value pairs; values are
// kept as the text written in the file (numbers as written, texts in the file's encoding
// for existing values, UTF-8 for values set through this interface). Variables the
// database does not know are kept and written back as read.
class AcDbHeaderVars {
 public:
  virtual ~AcDbHeaderVars() = default;
  virtual bool has(std::string_view name) const = 0;
  // The first value of a variable as text, or nothing when the drawing lacks it.
  virtual std::optional<std::string> value(std::string_view name) const = 0;
  // The group code of that first value, or 0 when absent.
  virtual int groupCode(std::string_view name) const = 0;
  // Replaces a variable by one value of the given group code, adding it when absent.
  virtual void set(std::string_view name, int groupCode, std::string_view value) = 0;
  // Convenience: integer variables (group code 70 when the variable is new).
  virtual std::optional<long long> intValue(std::string_view name) const = 0;
  virtual void setInt(std::string_view name, long long value) = 0;
  // All variable names in file order.
  virtual std::vector<std::string> names() const = 0;
};

class AcDbDatabase {
 public:
  // An empty drawing (release AC1027): header, layer "0", the block table with
  // "*Model_Space" and "*Paper_Space", and the named-object dictionary. Its file name is
  // empty until saveAs or readDxfFile gives it one.
  AcDbDatabase();
  ~AcDbDatabase();
  AcDbDatabase(const AcDbDatabase&) = delete;
  AcDbDatabase& operator=(const AcDbDatabase&) = delete;

  // Replaces the contents by the drawing in an ASCII DXF file and sets the file name.
  // On failure the database is left empty (as after construction) and lastError() says
  // what was wrong: "cannot read DRAWING: <what>, at line N". Returns eOk, eFileNotFound,
  // eFileAccessErr (also for anything but a regular file, refused before it is opened),
  // eInvalidDxfFile or eUnsupportedRelease. The state of the file read is remembered as by
  // watchFile.
  Acad::ErrorStatus readDxfFile(const std::string& path);
  // The message of the last failed read or save (empty after success).
  const std::string& lastError() const;

  // Writes the drawing to `path` atomically and makes `path` the file name. A symbolic link
  // stays a link: its target is replaced, in the target's folder. The new file keeps the old
  // one's mode (and owner when the process may). A failure leaves any old file whole, sets
  // lastSaveFailed() and lastError(). Refused with eDwgIsReadOnly for a read-only database or
  // a file without write permission, eCannotHoldSeals for an R12 drawing, eFileInUse while
  // another program holds the drawing lock, eFileChangedOnDisk when the file is no longer the
  // one read or last saved (docs/drawing-files.md).
  Acad::ErrorStatus saveAs(const std::string& path);
  // saveAs(fileName()); eInvalidInput when the database has no file name yet.
  Acad::ErrorStatus save();
  // True once a save failed; stays true until a later save succeeds.
  bool lastSaveFailed() const;

  // Takes the drawing lock of `path` (a lock file beside the file a save of `path` writes;
  // docs/drawing-files.md) and holds it until the database is destroyed, waiting up to `wait`
  // for another holder to let go. Saves to that file then need no lock of their own, and a
  // save to another file moves the lock there. eOk; eFileInUse when the holder kept it for
  // the whole wait ("it is in use by process N"), eFileAccessErr when no lock file can be
  // made there; lastError() gives that reason.
  Acad::ErrorStatus lockFile(const std::string& path, std::chrono::milliseconds wait);
  // The lock file held by lockFile(), empty when none is held.
  const std::string& lockFilePath() const;
  // Remembers the present state of the file a save of `path` would replace; a later save there
  // is refused while the file is not in that state (changed, replaced, made or removed by
  // another program).
  void watchFile(const std::string& path);

  const std::string& fileName() const;
  void setFileName(const std::string& path);
  // A read-only database refuses every save (the file on disk is never touched).
  void setReadOnly(bool readOnly);
  bool isReadOnly() const;

  // The release of the drawing ("AC1015" .. "AC1032"; "AC1009" for R12).
  std::string release() const;
  // False for R12 drawings (no handles, no objects section): they open for reading only
  // and cannot carry seal records.
  bool canHoldSeals() const;

  AcDbHeaderVars& header();
  const AcDbHeaderVars& header() const;

  AcDbObjectId namedObjectsDictionaryId() const;
  AcDbObjectId layerTableId() const;
  AcDbObjectId blockTableId() const;
  AcDbObjectId modelSpaceId() const;  // the block table record "*Model_Space"
  // The current layer ("$CLAYER").
  AcDbObjectId clayer() const;
  Acad::ErrorStatus setClayer(AcDbObjectId layerId);

  // The id of the object with handle `handle`; eKeyNotFound when there is none.
  Acad::ErrorStatus getAcDbObjectId(AcDbObjectId& id, bool createIfNotFound,
                                    AcDbHandle handle) const;
  // Adds a new object (not owned by any container yet), giving it the next handle from
  // "$HANDSEED". The database takes ownership; the object stays open for write, as a
  // newly created object is, until close(). Containers (dictionaries, tables, block
  // records) call this themselves when an object is added to them.
  Acad::ErrorStatus addAcDbObject(AcDbObjectId& id, AcDbObject* object);
  // The next handle that will be given out.
  AcDbHandle handseed() const;

  // Database reactors: notified of appended, modified and erased objects. The database
  // does not own them; remove a reactor before destroying it.
  void addReactor(AcDbDatabaseReactor* reactor);
  void removeReactor(AcDbDatabaseReactor* reactor);

  cadhost::DatabaseImpl& impl() { return *impl_; }
  const cadhost::DatabaseImpl& impl() const { return *impl_; }

 private:
  std::unique_ptr<cadhost::DatabaseImpl> impl_;
};

// Opens the object behind `id`. Read opens may be repeated; an object that is open for
// write cannot be opened again (eWasOpenedForWrite). An erased object opens only with
// openErased (else eWasErased). On success `object` points at the object until close().
Acad::ErrorStatus acdbOpenObject(AcDbObject*& object, AcDbObjectId id, AcDb::OpenMode mode,
                                 bool openErased = false);

// The host's application services: the working database that host operations use.
class AcDbHostApplicationServices {
 public:
  AcDbDatabase* workingDatabase() const { return working_; }
  void setWorkingDatabase(AcDbDatabase* db) { working_ = db; }

 private:
  AcDbDatabase* working_ = nullptr;
};
AcDbHostApplicationServices* acdbHostApplicationServices();

// Raster images exist only while the host's image module ("acISMobj19.dbx") is loaded;
// the dynamic linker of the host runtime calls this on load and unload.
void acdbSetRasterModuleLoaded(bool loaded);
bool acdbRasterModuleLoaded();
