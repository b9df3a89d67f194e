// The host's documents: the open drawings, which one is current, their locks, the command
// strings queued to each, and reactors told about documents coming and going.
//
// The manager of the process (acDocManagerPtr()) owns every AcApDocument, and each document
// owns its AcDbDatabase; a document lives from openDocument/newDocument until closeDocument
// or closeAll. The working database of acdbHostApplicationServices() is always the current
// document's (none when no document is open). Opening a document makes it current and sends
// kLoadDwgMsg to every loaded module; closing tells the reactors "about to be destroyed",
// sends kUnloadDwgMsg and then deletes the document. Reactors are not owned: remove one
// before destroying it. Main thread only.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/db/database.h"
#include "host/runtime/ads.h"
#include "host/status.h"

namespace AcAp {
enum DocLockMode : int {
  kNone = 0x00,
  kAutoWrite = 0x01,
  kNotLocked = 0x02,
  kWrite = 0x04,
  kProtectedAutoWrite = 0x14,
  kRead = 0x20,
  kXWrite = 0x40,
};
}  // namespace AcAp

class AcApDocument {
 public:
  explicit AcApDocument(std::unique_ptr<AcDbDatabase> database);
  AcApDocument(const AcApDocument&) = delete;
  AcApDocument& operator=(const AcApDocument&) = delete;

  // The drawing's file name as UTF-16 (empty for a new drawing never saved). The text is
  // valid until the next call on this document.
  const ACHAR* fileName() const;
  AcDbDatabase* database() const { return database_.get(); }
  bool isReadOnly() const { return database_->isReadOnly(); }
  // Why the host opened the document read-only although writing was asked for ("cannot write
  // PATH: the file is read-only", "... is in use by process N"); empty otherwise.
  const std::string& readOnlyReason() const { return readOnlyReason_; }
  AcAp::DocLockMode myLockMode() const { return lockCount_ > 0 ? lockMode_ : AcAp::kNotLocked; }
  bool isLocked() const { return lockCount_ > 0; }

  // Host side: command strings waiting to run in this document, oldest first.
  std::deque<std::u16string>& queuedStrings() { return queued_; }

 private:
  // The drawing as it was last opened or saved, for AcApDocManager::hasUnsavedChanges.
  bool tracked_ = false;
  std::size_t cleanHash_ = 0;
  std::uint64_t cleanSaves_ = 0;
  friend class AcApDocManager;
  std::unique_ptr<AcDbDatabase> database_;
  mutable std::u16string fileNameText_;
  std::string readOnlyReason_;
  int lockCount_ = 0;
  AcAp::DocLockMode lockMode_ = AcAp::kNotLocked;
  std::deque<std::u16string> queued_;
};

class AcApDocManagerReactor {
 public:
  virtual ~AcApDocManagerReactor() = default;
  virtual void documentCreated(AcApDocument*) {}
  virtual void documentBecameCurrent(AcApDocument*) {}
  // The document is still whole and open; it is deleted right after the notification.
  virtual void documentToBeDestroyed(AcApDocument*) {}
};

class AcApDocManager {
 public:
  AcApDocManager() = default;
  ~AcApDocManager();
  AcApDocManager(const AcApDocManager&) = delete;
  AcApDocManager& operator=(const AcApDocManager&) = delete;

  AcApDocument* curDocument() const { return current_; }
  AcApDocument* mdiActiveDocument() const { return current_; }
  Acad::ErrorStatus setCurDocument(AcApDocument* doc, AcAp::DocLockMode mode = AcAp::kNone, bool activate = false);
  int documentCount() const { return static_cast<int>(documents_.size()); }
  std::vector<AcApDocument*> documents() const;

  // Locks nest: every lockDocument needs its unlockDocument. eNotApplicable when unlocking a
  // document that is not locked, eInvalidInput for an unknown document.
  Acad::ErrorStatus lockDocument(AcApDocument* doc, AcAp::DocLockMode mode = AcAp::kWrite,
                                 const ACHAR* globalCmdName = nullptr, const ACHAR* localCmdName = nullptr,
                                 bool prompt = true);
  Acad::ErrorStatus unlockDocument(AcApDocument* doc);

  // Queues `text` (a command name followed by its answers, blanks and line breaks ending
  // each) to run in `doc` once the running command has ended.
  Acad::ErrorStatus sendStringToExecute(AcApDocument* doc, const ACHAR* text, bool activate = true,
                                        bool wrapUpInactiveDoc = false, bool echoString = true);

  // How long openDocument waits for another program's drawing lock; none by default.
  void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
  std::chrono::milliseconds lockWait() const { return lockWait_; }

  void addReactor(AcApDocManagerReactor* reactor);
  void removeReactor(AcApDocManagerReactor* reactor);

  // Host side.
  // An empty drawing, made current.
  AcApDocument* newDocument();
  // Reads a DXF drawing and makes it current. `fileNameAfterOpen`, when not empty, becomes
  // the document's file name at once, so every save goes there and `path` is never written.
  // On failure no document is created and *error holds the reader's message; anything but a
  // regular file is refused (eFileAccessErr) before it is opened.
  // Opened for writing, the document holds the drawing lock of the file it saves to until it
  // is closed (waiting up to lockWait() for another holder). Like a CAD host, the manager
  // opens the drawing read-only instead, and says why in readOnlyReason(), when that file has
  // no write permission, another program or another document holds its lock, or no lock file
  // can be made beside it.
  Acad::ErrorStatus openDocument(const std::string& path, bool readOnly, AcApDocument** opened,
                                 std::string* error, const std::string& fileNameAfterOpen = {});
  // Tells reactors and modules, then deletes the document. The next document, if any,
  // becomes current.
  Acad::ErrorStatus closeDocument(AcApDocument* doc);
  void closeAll();
  // Saves through the host (to `path`, or to the document's file name when empty).
  Acad::ErrorStatus saveDocument(AcApDocument* doc, const std::string& path, std::string* error);

  // Unsaved changes are tracked only when asked for (an interactive host program), since
  // telling them costs writing the drawing out in memory on every open and save. Documents
  // opened before tracking starts report none.
  void trackUnsavedChanges(bool on) { trackChanges_ = on; }
  // True when the drawing differs from what was last read from or saved to its file (by the
  // host or by a module): what a save would write now is compared with what was written or
  // read then. A new drawing never saved counts as changed once it differs from the empty one.
  // Always false for a read-only document, which cannot be saved.
  bool hasUnsavedChanges(AcApDocument* doc) const;

  // True once any save of any document has failed, whether the host or a module saved and
  // whether or not the caller looked at the result. Updated by noteSaveResults(), which the
  // command processor calls after every command and message.
  bool saveFailed() const { return saveFailed_; }
  // Why the first failed save failed (the database's error text), empty while none failed.
  const std::string& saveFailureText() const { return saveFailureText_; }
  void noteSaveResults();
  void clearSaveFailed() {
    saveFailed_ = false;
    saveFailureText_.clear();
  }

 private:
  void adopt(std::unique_ptr<AcApDocument> doc);
  bool owns(const AcApDocument* doc) const;

  std::vector<std::unique_ptr<AcApDocument>> documents_;
  AcApDocument* current_ = nullptr;
  std::vector<AcApDocManagerReactor*> reactors_;
  std::chrono::milliseconds lockWait_{0};
  bool trackChanges_ = false;
  bool saveFailed_ = false;
  std::string saveFailureText_;
  void noteSaveFailure(const AcDbDatabase* db);
  static std::size_t contentHash(AcApDocument* doc);
  void markClean(AcApDocument* doc) const;
  // Takes the drawing lock of `saveTo` for a document opened for writing; the reason the
  // document must be read-only instead, or empty.
  std::string takeForWriting(AcDbDatabase& database, const std::string& saveTo);
};

AcApDocManager* acDocManagerPtr();
