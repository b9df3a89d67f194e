// Access to the working database as the seal storage needs it: each operation locks the
// current document for write, fetches the working database and unlocks the document again,
// then works on the database; and every change ends by restoring the current layer that was
// remembered before it and saving the drawing to its file. Main thread only.
#pragma once

#include <string_view>

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/xrecord.h"

namespace storage {

// The working database, fetched while the current document is locked for write; null when
// no drawing is open.
AcDbDatabase* FetchWorkingDatabase();

// Runs `open` while the current document is locked for write (as the storage opens the
// objects it changes) and returns its status.
template <class Fn>
Acad::ErrorStatus WithDocumentLocked(Fn&& open);

// Locks the current document for write on construction and unlocks it on destruction.
class CurrentDocumentLock {
 public:
  CurrentDocumentLock();
  ~CurrentDocumentLock();
  CurrentDocumentLock(const CurrentDocumentLock&) = delete;
  CurrentDocumentLock& operator=(const CurrentDocumentLock&) = delete;

 private:
  void* document_ = nullptr;
};

template <class Fn>
Acad::ErrorStatus WithDocumentLocked(Fn&& open) {
  CurrentDocumentLock lock;
  return open();
}

// Erases an object of the drawing by id, opened for write while the current document is
// locked; nothing for a null id or one that cannot be opened.
void EraseObject(AcDbObjectId id);

// Puts `chain` into the XRecord named `name` of the dictionary `dict` (open for write),
// replacing what the record held or adding the record when there is none.
Acad::ErrorStatus PutXrecordChain(AcDbDictionary* dict, std::u16string_view name, const AcResBufChain& chain);

// Makes `layer` the current layer again; on failure shows the alert "设回当前图层出错！".
// Returns the status of setting it.
Acad::ErrorStatus RestoreCurrentLayer(AcDbDatabase* db, AcDbObjectId layer);

// Keeps the current layer of `db` as it was when the guard was made: restore() puts it back
// and gives the status, and a guard left without restore() puts it back when it goes, so
// every failure path leaves the user's layer current.
class CurrentLayerKept {
 public:
  explicit CurrentLayerKept(AcDbDatabase* db) : db_(db), layer_(db->clayer()) {}
  ~CurrentLayerKept() {
    if (!restored_) restore();
  }
  CurrentLayerKept(const CurrentLayerKept&) = delete;
  CurrentLayerKept& operator=(const CurrentLayerKept&) = delete;
  Acad::ErrorStatus restore() {
    restored_ = true;
    return RestoreCurrentLayer(db_, layer_);
  }

 private:
  AcDbDatabase* db_;
  AcDbObjectId layer_;
  bool restored_ = false;
};

// Saves the drawing to its own file. A failed save is remembered by the host (the document
// manager notes it), so the result is only returned for callers that want it.
Acad::ErrorStatus SaveDrawing(AcDbDatabase* db);

}  // namespace storage
