#pragma once
// CDwgDatabaseUtil: collecting the entities a seal protects.
//
// Model-space entities are taken in model-space order, leaving out erased ones, tracking
// entities (CMyEntReator) and raster images (the seal pictures among them). With the
// record-origin flag, every collected entity also gets an "Original" item in the change
// tracker's origin list, which the content rules write as the handle section. Callers clear
// that list before collecting (ClearOriginList). Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/db/entity.h"

class CDwgDatabaseUtil {
 public:
  // The entities on `layerName` (or on every layer when it is null), in model-space order.
  // A layer the drawing lacks shows the alert "签章图层不存在!" and gives nothing. An entity
  // that cannot be opened is reported on the command line and left out.
  // `visit`, when given, is called with each collected entity while it is still open for
  // read, in collection order: the content rules write an entity then, rather than open it a
  // second time.
  using EntityVisitor = std::function<void(const AcDbEntity&)>;
  static AcDbObjectIdArray GetAllEntityIds(const char16_t* layerName, AcDbDatabase* db, bool recordOrigin,
                                           const EntityVisitor& visit = nullptr);

  // GetAllEntityIds once per listed layer, concatenated in list order. A layer named twice
  // is collected twice.
  static AcDbObjectIdArray GetProtectedEntityIds(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                                                 bool recordOrigin, const EntityVisitor& visit = nullptr);

  // Empties the origin list of the change tracker.
  static void ClearOriginList();
};
