#pragma once
// The change tracker: the process-wide holder of the four item lists.
//
// `UserDatabaseRector()` creates the one tracker on first use; it lives until the module is
// unloaded (the end of the process for a program linked with it). The entity collection
// fills the origin list (integrity/entity_ids.h) and the content rules read it; the tracking
// entity (integrity/tracking_entity.h) and the drawing-open handler add to the modified list.
// The three database notifications below fill the other lists when the tracker is added to a
// database as a reactor, which the system itself never does. Main thread only.

#include <vector>

#include "host/db/reactors.h"
#include "integrity/list_items.h"

class CUserDatabaseRector : public AcDbDatabaseReactor {
 public:
  std::vector<COriginList>& OriginList() { return origin_; }
  std::vector<CAddlist>& AddedList() { return added_; }
  std::vector<CDellist>& ErasedList() { return erased_; }
  std::vector<CModifylist>& ModifiedList() { return modified_; }

  // Entities (other than raster images and their kin) appended to the working drawing.
  void objectAppended(const AcDbDatabase* db, const AcDbObject* obj) override;
  // Entities erased or un-erased in the working drawing, except exact raster images.
  void objectErased(const AcDbDatabase* db, const AcDbObject* obj, bool erased) override;
  // Entities changed in the working drawing, except exact raster images.
  void objectModified(const AcDbDatabase* db, const AcDbObject* obj) override;

 private:
  std::vector<COriginList> origin_;
  std::vector<CAddlist> added_;
  std::vector<CDellist> erased_;
  std::vector<CModifylist> modified_;
};

// The process-wide tracker, made on the first call.
CUserDatabaseRector& UserDatabaseRector();
