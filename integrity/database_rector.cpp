#include "integrity/database_rector.h"

#include "host/db/database.h"
#include "host/db/entity.h"
#include "host/db/rx_class.h"

namespace {

bool IsWorkingDatabase(const AcDbDatabase* db) {
  return db != nullptr && db == acdbHostApplicationServices()->workingDatabase();
}

// Erase and modify notes leave out only objects whose class is exactly the raster image;
// the append note leaves out every class derived from it as well.
bool IsExactRasterImage(const AcDbObject* obj) {
  return obj->isA() != nullptr && obj->isA()->name() == "AcDbRasterImage";
}

template <class Item>
void Note(std::vector<Item>& list, const AcDbObject* obj) {
  Item item;
  item.SetHandle(obj->handle().value());
  list.push_back(item);
}

}  // namespace

void CUserDatabaseRector::objectAppended(const AcDbDatabase* db, const AcDbObject* obj) {
  if (!IsWorkingDatabase(db) || obj == nullptr || !obj->isKindOf(AcDbEntity::desc())) return;
  if (obj->isKindOf(acrxFindClass("AcDbRasterImage"))) return;
  Note(added_, obj);
}

void CUserDatabaseRector::objectErased(const AcDbDatabase* db, const AcDbObject* obj, bool erased) {
  (void)erased;  // erasing and un-erasing are noted alike
  if (!IsWorkingDatabase(db) || obj == nullptr || !obj->isKindOf(AcDbEntity::desc())) return;
  if (IsExactRasterImage(obj)) return;
  Note(erased_, obj);
}

void CUserDatabaseRector::objectModified(const AcDbDatabase* db, const AcDbObject* obj) {
  if (!IsWorkingDatabase(db) || obj == nullptr || !obj->isKindOf(AcDbEntity::desc())) return;
  if (IsExactRasterImage(obj)) return;
  Note(modified_, obj);
}

CUserDatabaseRector& UserDatabaseRector() {
  static CUserDatabaseRector tracker;
  return tracker;
}
