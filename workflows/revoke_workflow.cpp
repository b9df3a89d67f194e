/*
 * Revokes one seal. RevokeSeal reads the seal's stored bytes into a record. It then has
 * SelectRevocationCertificate find that record's certificate on the key device and log the user
 * in. Only after that does it remove the seal's entries and send a revocation log. The remembered
 * PIN is checked against the present device before the dialog and tied to it only after the PIN is
 * accepted. When no seal dictionary is left, RemoveTrackingData takes the tracking entities off
 * every entity, empties the modified list and removes the two list texts.
 */
#include "workflows/revoke_workflow.h"

#include <cstring>
#include <vector>

#include "host/db/entity.h"
#include "host/db/symbol_tables.h"
#include "host/runtime/editor.h"
#include "integrity/database_rector.h"
#include "integrity/entity_ids.h"
#include "integrity/tracking_entity.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"
#include "sealservice/sign_manager.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"
#include "ui/dlg_single_page_sign.h"
#include "workflows/pin_device.h"
#include "workflows/sign_log.h"
#include "workflows/signer_certificate.h"

namespace workflows {
namespace {

// Maps a nonzero FindCert result to its alert. Any code not listed, including unknown ones, gets
// the wrong-certificate text.
const char16_t* FindCertAlert(int result) {
  switch (result) {
    case sealservice::kCertUnparsable:
      return kCertUnparsableText;
    case sealservice::kCertSerialEmpty:
      return kCertSerialEmptyText;
    case sealservice::kNoCertOnKey:
      return kNoCertText;
    default:
      return kWrongCertText;
  }
}

// The tracking entities of model space (drawings signed by earlier releases carry one).
std::vector<AcDbObjectId> TrackingEntities(AcDbDatabase* db) {
  std::vector<AcDbObjectId> found;
  AcDbObjectPointer<AcDbBlockTableRecord> modelSpace(db->modelSpaceId(), AcDb::kForRead);
  // When model space cannot be opened the list is empty, so RemoveTrackingData does only the list
  // and dictionary cleanup.
  if (!modelSpace) return found;
  for (auto it = newIterator(*modelSpace.get()); !it->done(); it->step()) {
    AcDbEntity* entity = nullptr;
    // An entity that fails to open is skipped; it was not opened, so it is not closed either.
    if (it->getEntity(entity, AcDb::kForRead) != Acad::eOk) continue;
    if (CMyEntReator::cast(entity) != nullptr) found.push_back(it->objectId());
    // Each opened entity is closed whether or not it is a tracker; only the ids are kept.
    entity->close();
  }
  return found;
}

// With no seal left, nothing needs the change tracking any more: the tracking entities stop
// watching the drawing's entities, the modified list empties and the two list texts go.
void RemoveTrackingData() {
  AcDbDatabase* db = storage::FetchWorkingDatabase();
  if (db != nullptr) {
    // Every entity id is fetched once and reused for each tracker.
    const AcDbObjectIdArray entities = CDwgDatabaseUtil::GetAllEntityIds(nullptr, db, true);
    for (const AcDbObjectId& trackerId : TrackingEntities(db)) {
      // The document lock is held for both loops of one tracker and released at the end of each
      // iteration.
      storage::CurrentDocumentLock lock;
      for (const AcDbObjectId& id : entities) {
        AcDbObject* object = nullptr;
        // Entities that cannot be opened for write keep their reactor.
        if (acdbOpenObject(object, id, AcDb::kForWrite) != Acad::eOk) continue;
        // Both sides of the link go: the entity loses the persistent reactor here, and the tracker
        // detaches from the same ids below.
        object->removePersistentReactor(trackerId);
        object->close();
      }
      AcDbObject* tracker = nullptr;
      if (acdbOpenObject(tracker, trackerId, AcDb::kForWrite) == Acad::eOk) {
        if (CMyEntReator* reator = CMyEntReator::cast(tracker))
          for (const AcDbObjectId& id : entities) reator->detachFrom(id);
        tracker->close();
      }
    }
  }
  // Runs even without a working database, so the in-memory list is emptied in every case.
  UserDatabaseRector().ModifiedList().clear();
  for (const char16_t* dict : {storage::kModifiedListDict, storage::kErasedMapDict}) {
    const int status = storage::RemoveTextRecord(dict);
    // eKeyNotFound means the text was already absent and counts as done. Each dictionary that
    // fails raises its own alert, so at most two alerts.
    if (status != 0 && status != Acad::eKeyNotFound) acedAlert(kExtraCleanupFailedText);
  }
}

}  // namespace

bool SelectRevocationCertificate(const storage::SealRecord& record) {
  sealservice::ISign* service = sealservice::SignManager::Instance().Get(1);
  if (service == nullptr) {
    hostMessageBox(acedGetAcadFrame(), u"SignManager异常。", u"Error", HOST_MB_OK);
    return false;
  }
  int index = -1;
  // The record may hold its certificate in lines or as PEM; the key library reads one line.
  const std::u16string certificate = CanonicalCertificateText(record.keyText());
  // Falls back to the raw key text when no canonical form could be made.
  const int found = service->FindCert(certificate.empty() ? record.keyText() : certificate, index);
  if (found != 0) {
    acedAlert(FindCertAlert(found));
    return false;
  }
  // The identity is taken before the dialog so that a PIN remembered for another device is not
  // offered.
  const std::u16string device = DeviceIdentity(*service);
  ForgetPinOfAnotherDevice(device);
  std::u16string name;
  // If the display name cannot be read, the dialog shows the entry with an empty name.
  if (service->GetCertDisplayName(index, name) != 0) name.clear();
  ui::CDlgSinglePageSign dialog(u"选择证书-撤销印章");
  dialog.AddKey(name, static_cast<uint32_t>(service->GetEntryKind()), static_cast<uint32_t>(index),
                service->GetEntryFlag());
  if (!dialog.Create(static_cast<dui::WindowHandle>(acedGetAcadFrame()), u"登录", dui::kDialogStyle)) return false;
  dialog.CenterWindow();
  dialog.ShowModal();
  // Cancelling returns before SelectCert, so the service's selection is not changed.
  if (dialog.cancelled()) return false;
  // The certificate is selected before VerifyPin so that the PIN is checked against the
  // certificate that was found.
  service->SelectCert(index);
  if (service->VerifyPin(ui::CDlgSinglePageSign::SavedPin()) == 0) {
    TiePinToDevice(device);
    return true;
  }
  acedAlert(kLoginFailedText);
  return false;
}

int RevokeSeal(std::u16string_view name) {
  // A missing seal returns the same status as a failed certificate step.
  if (!storage::SealRecordExists(name)) {
    acedAlert(u"您未签章!");
    return storage::kStatusNotFound;
  }
  std::vector<std::uint8_t> stored(storage::kSealDataBufferSize, 0);
  storage::ReadRecordData(name, storage::XrecName(name), stored);
  storage::SealRecord record(storage::kCurrentLayout);
  // Copies kSealRecordSize bytes, so kSealDataBufferSize must be at least that large.
  std::memcpy(record.mutableBytes().data(), stored.data(), storage::kSealRecordSize);

  // Nothing is removed until the certificate holder has logged in.
  if (!SelectRevocationCertificate(record)) return storage::kStatusNotFound;
  AcDbObjectId erasedImage;
  const int status = storage::RemoveSealRecord(name, erasedImage);
  if (status != 0) {
    // A revocation that was not made, or not saved, is not reported as one.
    acedAlert(kRevokeFailedText);
    return status;
  }
  {
    // The log is built from the record read before removal; the stored entries are gone by now.
    sealservice::SignLogRecord log;
    log.guid = LogGuidText(record.signTime());
    log.sealSource = record.item5();
    log.oid = u"888888888888888";
    log.esealCode = record.signCode();
    log.keySn = u"111111111111111";
    log.operateType = 2;
    log.signType = 1;
    log.signMode = 0;
    log.signetDocument = CurrentDocumentName();
    // The size text is the record's signature length in decimal, so a length of 64 gives "64".
    log.signetDocumentSize = platform::Utf8ToUtf16Lossy(std::to_string(record.signatureLength()));
    log.abstractAfter = DigestHead(record.digest());
    log.abstractBefore = log.abstractAfter;
    log.signTime = LogTimeText(record.signTime());
    log.clientAppType = 6;
    log.clientAppVersion = u"v1.3.1";
    log.clientDocEnv = u"AutoCAD 2014";
    log.flag = 1;
    log.resultText = u"成功";
    // The service is fetched again. Without one, no log is sent and no alert is shown, and the
    // revocation still returns 0.
    if (sealservice::ISign* service = sealservice::SignManager::Instance().Get(1)) SendLogIfWanted(*service, log);
  }

  std::vector<std::u16string> left;
  storage::ListSealDictNames(left);
  // Tracking data goes only when the dictionary list comes back empty.
  if (left.empty()) RemoveTrackingData();
  return 0;
}

}  // namespace workflows
