#include "app/system_parts.h"

#include "host/db/database.h"
#include "host/runtime/document_manager.h"
#include "integrity/tracking_entity.h"
#include "sealservice/sign_manager.h"
#include "storage/reload/seal_reload.h"

namespace {

constexpr AppClassEntry kClasses[] = {
    {&CMyEntReator::rxInit, &CMyEntReator::rxUninit, &CMyEntReator::desc},
};

// Makes a database the working one for as long as it lives, and puts the previous one back.
class WorkingDatabaseScope {
 public:
  explicit WorkingDatabaseScope(AcDbDatabase* db)
      : services_(acdbHostApplicationServices()), previous_(services_->workingDatabase()) {
    services_->setWorkingDatabase(db);
  }
  ~WorkingDatabaseScope() { services_->setWorkingDatabase(previous_); }
  WorkingDatabaseScope(const WorkingDatabaseScope&) = delete;
  WorkingDatabaseScope& operator=(const WorkingDatabaseScope&) = delete;

 private:
  AcDbHostApplicationServices* services_;
  AcDbDatabase* previous_;
};

}  // namespace

std::span<const AppClassEntry> ModuleClassTable() { return kClasses; }

bool StartSealService() {
  // Creating the service opens it; what opening found (no key device, no service address) is
  // for each command to meet when it asks for the service.
  return sealservice::SignManager::Instance().Create() != nullptr;
}

void ReloadSealPicturesOf(AcApDocument* doc) {
  // The handler works on the working database. A drawing opened now is already current, but
  // the drawings that were open before the module loaded are announced one after the other
  // while another is current, so each is made the working database for its own turn.
  if (doc == nullptr || doc->database() == nullptr) {
    storage::ReloadSealPictures();
    return;
  }
  WorkingDatabaseScope scope(doc->database());
  storage::ReloadSealPictures();
}
