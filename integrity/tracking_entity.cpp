/*
 * Registers the CMyEntReator runtime class and keeps each entity's watched ids, its modify mark
 * and its saved fields. attachTo and detachFrom edit attached_, and getAttachedToObjs hands out a
 * copy of it. openedForModify adds an item holding the modified entity's handle to the tracker's
 * modified list and sets modifyMark_; subSetAttributes clears that mark. dwgOutFields writes
 * version, count and ids in that order, and dwgInFields reads them back the same way. desc returns
 * the class that rxInit registered; once rxUninit has run, it looks the class up by name instead.
 */
#include "integrity/tracking_entity.h"

#include <algorithm>

#include "host/db/filer.h"
#include "integrity/database_rector.h"

namespace {

// Null before rxInit and after rxUninit.
AcRxClass* g_class = nullptr;

AcDbObject* MakeTrackingEntity() { return new CMyEntReator; }

constexpr const char* kAppText =
    "ARXCUSTOMENTITYDEMOAPP |Product Desc: A description for your object |Company: Your company "
    "name |WEB Address: Your company WEB site address";

// The watched ids grow in steps of eight, as the saved array was sized.
constexpr std::size_t kGrowthStep = 8;

}  // namespace

void CMyEntReator::rxInit() {
  g_class = newAcRxClass("CMyEntReator", "AcDbEntity", 31, 55, 0, &MakeTrackingEntity, "MYENTREATOR", kAppText);
  // Rebuilds the class tree once the new class is registered under AcDbEntity.
  acrxBuildClassHierarchy();
}

void CMyEntReator::rxUninit() {
  // Makes a second rxUninit, or one without rxInit, do nothing.
  if (g_class == nullptr) return;
  deleteAcRxClass(g_class);
  g_class = nullptr;
}

const AcRxClass* CMyEntReator::desc() {
  // Entities already loaded keep their class after an unload; look it up again for them.
  return g_class != nullptr ? g_class : acrxFindClass("CMyEntReator");
}

CMyEntReator* CMyEntReator::cast(AcDbObject* obj) { return dynamic_cast<CMyEntReator*>(obj); }
const CMyEntReator* CMyEntReator::cast(const AcDbObject* obj) { return dynamic_cast<const CMyEntReator*>(obj); }

const AcRxClass* CMyEntReator::isA() const {
  const AcRxClass* cls = desc();
  // If the class is neither registered nor found, this falls back to AcDbEntity's class.
  return cls != nullptr ? cls : AcDbEntity::isA();
}

Acad::ErrorStatus CMyEntReator::attachTo(AcDbObjectId id) {
  // An id already watched leaves the list unchanged and still answers eOk.
  if (std::find(attached_.begin(), attached_.end(), id) != attached_.end()) return Acad::eOk;
  // Capacity is asked for eight at a time: with eight ids held, the ninth reserves room for
  // sixteen.
  if (attached_.size() == attached_.capacity()) attached_.reserve(attached_.size() + kGrowthStep);
  attached_.push_back(id);
  return Acad::eOk;
}

Acad::ErrorStatus CMyEntReator::detachFrom(AcDbObjectId id) {
  auto at = std::find(attached_.begin(), attached_.end(), id);
  if (at == attached_.end()) return Acad::eKeyNotFound;
  attached_.erase(at);
  return Acad::eOk;
}

void CMyEntReator::getAttachedToObjs(AcDbObjectIdArray& ids) const { ids = attached_; }

void CMyEntReator::openedForModify(const AcDbObject* dbObj) {
  // Objects that are not entities are ignored. Each call adds a new item, so opening the same
  // entity twice lists its handle twice.
  if (dbObj == nullptr || dynamic_cast<const AcDbEntity*>(dbObj) == nullptr) return;
  CModifylist item;
  item.SetHandle(dbObj->handle().value());
  UserDatabaseRector().ModifiedList().push_back(item);
  modifyMark_ = true;
}

std::uint32_t CMyEntReator::subSetAttributes() {
  modifyMark_ = false;
  return 0;
}

Acad::ErrorStatus CMyEntReator::dwgOutFields(AcDbDwgFiler* filer) const {
  filer->writeUInt32(kCurrentVersionNumber);
  filer->writeInt32(static_cast<std::int32_t>(attached_.size()));
  for (AcDbObjectId id : attached_) filer->writeSoftPointerId(id);
  return filer->filerStatus();
}

Acad::ErrorStatus CMyEntReator::dwgInFields(AcDbDwgFiler* filer) {
  std::uint32_t version = 0;
  filer->readUInt32(&version);
  if (filer->filerStatus() != Acad::eOk) return filer->filerStatus();
  // A newer version reads no further fields and makes the object a proxy.
  if (version > kCurrentVersionNumber) return Acad::eMakeMeProxy;
  std::int32_t count = 0;
  filer->readInt32(&count);
  // Clearing first makes a reload replace the watched ids rather than add to them.
  attached_.clear();
  // A count that lies is bounded by the fields actually saved: the filer stops at its end.
  for (std::int32_t i = 0; i < count && filer->filerStatus() == Acad::eOk; ++i) {
    AcDbObjectId id;
    filer->readSoftPointerId(&id);
    // Null ids and anything read after the filer fails are dropped, so attached_ can end up
    // shorter than `count`.
    if (filer->filerStatus() == Acad::eOk && !id.isNull()) attached_.push_back(id);
  }
  return filer->filerStatus();
}
