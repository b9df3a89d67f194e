/*
 * Implements the document locking and drawing helpers of the seal storage. CurrentDocumentLock
 * takes a write lock on the current document only when one exists and the lock succeeds, and it
 * releases only a lock it took. FetchWorkingDatabase and EraseObject hold such a lock just around
 * fetching the database or opening the object. PutXrecordChain, RestoreCurrentLayer and
 * SaveDrawing work on a database or dictionary the caller already holds and return the host
 * status.
 */
#include "storage/records/working_database.h"

#include "host/db/object.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"

namespace storage {

CurrentDocumentLock::CurrentDocumentLock() {
  AcApDocument* doc = acDocManagerPtr()->curDocument();
  // document_ stays null when there is no document or the lock fails, so the destructor never
  // unlocks a document it did not lock.
  if (doc && acDocManagerPtr()->lockDocument(doc, AcAp::kWrite) == Acad::eOk) document_ = doc;
}

CurrentDocumentLock::~CurrentDocumentLock() {
  if (document_) acDocManagerPtr()->unlockDocument(static_cast<AcApDocument*>(document_));
}

void EraseObject(AcDbObjectId id) {
  if (id.isNull()) return;
  AcDbObject* object = nullptr;
  // The lock is held only while the object is opened; a failed open returns quietly with nothing
  // erased.
  if (WithDocumentLocked([&] { return acdbOpenObject(object, id, AcDb::kForWrite); }) != Acad::eOk) return;
  object->erase();
  object->close();
}

Acad::ErrorStatus PutXrecordChain(AcDbDictionary* dict, std::u16string_view name, const AcResBufChain& chain) {
  AcDbObjectId xrecId;
  Acad::ErrorStatus es = dict->getAt(name, xrecId);
  if (es == Acad::eOk) {
    AcDbXrecord* xrec = nullptr;
    es = acdbOpenObject(xrec, xrecId, AcDb::kForWrite);
    if (es != Acad::eOk) return es;
    es = xrec->setFromRbChain(chain);
    xrec->close();
    return es;
  }
  // Only a missing key leads to adding a new record; any other lookup error is passed back to the
  // caller.
  if (es != Acad::eKeyNotFound) return es;
  auto* xrec = new AcDbXrecord();
  es = dict->setAt(name, xrec, xrecId);
  if (es != Acad::eOk) {
    delete xrec;
    return es;
  }
  es = xrec->setFromRbChain(chain);
  xrec->close();
  return es;
}

AcDbDatabase* FetchWorkingDatabase() {
  CurrentDocumentLock lock;
  return acdbHostApplicationServices()->workingDatabase();
}

Acad::ErrorStatus RestoreCurrentLayer(AcDbDatabase* db, AcDbObjectId layer) {
  Acad::ErrorStatus es = db->setClayer(layer);
  if (es != Acad::eOk) acedAlert(u"设回当前图层出错！");
  return es;
}

Acad::ErrorStatus SaveDrawing(AcDbDatabase* db) { return db->save(); }

}  // namespace storage
