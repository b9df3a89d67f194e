#pragma once
// CMyEntReator: the tracking entity that drawings signed by earlier releases carry.
//
// Such an entity sits in model space and is a persistent reactor of the entities it watches;
// when one of them is opened for write it notes the entity's handle in the change tracker's
// modified list (integrity/database_rector.h). The system never creates new ones or attaches
// them to entities: it registers the class so that drawings holding them load them as this
// class, keep their fields, and write them back. `rxInit` registers the class at module load,
// `rxUninit` removes it at unload; afterwards such entities load as proxies. Objects are owned
// by their drawing database, like every entity. Main thread only.

#include <cstdint>

#include "host/db/entity.h"

class CMyEntReator : public AcDbEntity {
 public:
  // The version written with the saved fields; a drawing with a higher one loads as a proxy.
  static constexpr std::uint32_t kCurrentVersionNumber = 1;

  CMyEntReator() = default;

  // Run-time class plumbing.
  static void rxInit();
  static void rxUninit();
  static const AcRxClass* desc();
  static CMyEntReator* cast(AcDbObject* obj);
  static const CMyEntReator* cast(const AcDbObject* obj);
  const AcRxClass* isA() const override;

  // Watched objects. attachTo adds an id once (0); detachFrom removes its first occurrence
  // (0) or answers 22 when the id is not watched.
  Acad::ErrorStatus attachTo(AcDbObjectId id);
  Acad::ErrorStatus detachFrom(AcDbObjectId id);
  void getAttachedToObjs(AcDbObjectIdArray& ids) const;

  // Set when a watched entity was opened for write; cleared by the next redraw. Not saved.
  bool GetModifyMark() const { return modifyMark_; }
  void SetModifyMark(bool mark) { modifyMark_ = mark; }

  // A watched object was opened for write: an entity gets a "Modify" item in the tracker.
  void openedForModify(const AcDbObject* dbObj) override;
  // The redraw's attribute step. This host draws nothing, so the caller is whoever redraws
  // (a test, or a future display); it clears the modify mark and answers 0 like the base.
  std::uint32_t subSetAttributes();

  // Saved fields after the entity's own: version, count, one soft pointer per watched id.
  Acad::ErrorStatus dwgOutFields(AcDbDwgFiler* filer) const override;
  Acad::ErrorStatus dwgInFields(AcDbDwgFiler* filer) override;

 private:
  AcDbObjectIdArray attached_;
  bool modifyMark_ = false;
};
