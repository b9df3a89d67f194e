// AcDbDatabaseReactor: notifications about objects of one database.
//
// A reactor is registered with AcDbDatabase::addReactor and stays owned by its creator.
// Notifications arrive on the host's main thread while the object is still open.
#pragma once

class AcDbDatabase;
class AcDbObject;

class AcDbDatabaseReactor {
 public:
  virtual ~AcDbDatabaseReactor() = default;
  // A new object was added to the database.
  virtual void objectAppended(const AcDbDatabase* db, const AcDbObject* obj) {
    (void)db, (void)obj;
  }
  // An object opened for write was closed.
  virtual void objectModified(const AcDbDatabase* db, const AcDbObject* obj) {
    (void)db, (void)obj;
  }
  // An object was erased (pErased true) or un-erased.
  virtual void objectErased(const AcDbDatabase* db, const AcDbObject* obj, bool pErased) {
    (void)db, (void)obj, (void)pErased;
  }
};
