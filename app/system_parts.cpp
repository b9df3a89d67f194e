#include "app/system_parts.h"

#include "host/db/database.h"
#include "host/runtime/document_manager.h"
#include "integrity/tracking_entity.h"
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

// The seal-and-key service is being written in sealservice/; until its registry lands this
// starts nothing, and the commands find no service.
bool StartSealService() { return false; }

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
