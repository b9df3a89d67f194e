/*
 * Implements the document manager. Documents are owned as unique_ptrs in a vector, and current_ is
 * a raw pointer into it; each public call that takes a document checks owns() first, so an unknown
 * pointer gets eInvalidInput. New and opened documents both go through adopt, which notifies
 * reactors, makes the document current, sends kLoadDwgMsg to modules, collects save results and
 * records the clean state. Closing sends the matching notifications before erasing. Unsaved
 * changes are found by hashing the DXF text the drawing would write now and comparing it with the
 * hash taken when the document was last marked clean.
 */
#include "host/runtime/document_manager.h"

#include <algorithm>

#include "host/db/drawing_file.h"
#include "host/dxf/dxf_io.h"
#include "host/runtime/dynamic_linker.h"
#include "platform/os/file_lock.h"
#include "platform/os/codepage.h"

AcApDocument::AcApDocument(std::unique_ptr<AcDbDatabase> database) : database_(std::move(database)) {}

const ACHAR* AcApDocument::fileName() const {
  // Converted on every call into a mutable member so that the returned pointer stays valid after
  // this function returns.
  fileNameText_ = platform::Utf8ToUtf16Lossy(database_->fileName());
  return fileNameText_.c_str();
}

// The documents are freed along with documents_ after this body runs. Clearing the working
// database first keeps the host services from holding a pointer into a freed database.
AcApDocManager::~AcApDocManager() {
  // Reactors belong to modules that may already be gone at process end: do not notify.
  for (auto& doc : documents_)
    if (acdbHostApplicationServices()->workingDatabase() == doc->database())
      acdbHostApplicationServices()->setWorkingDatabase(nullptr);
}

std::vector<AcApDocument*> AcApDocManager::documents() const {
  std::vector<AcApDocument*> docs;
  for (const auto& d : documents_) docs.push_back(d.get());
  return docs;
}

bool AcApDocManager::owns(const AcApDocument* doc) const {
  return doc && std::any_of(documents_.begin(), documents_.end(),
                            [&](const std::unique_ptr<AcApDocument>& d) { return d.get() == doc; });
}

// The lock mode and activate flag are ignored. Making the current document current again returns
// early and notifies no reactor.
Acad::ErrorStatus AcApDocManager::setCurDocument(AcApDocument* doc, AcAp::DocLockMode, bool) {
  if (!owns(doc)) return Acad::eInvalidInput;
  if (current_ == doc) return Acad::eOk;
  current_ = doc;
  acdbHostApplicationServices()->setWorkingDatabase(doc->database());
  // Reactors are called over a copy, so a reactor that adds or removes reactors during its
  // callback does not disturb the loop.
  const auto snapshot = reactors_;
  for (AcApDocManagerReactor* r : snapshot) r->documentBecameCurrent(doc);
  return Acad::eOk;
}

Acad::ErrorStatus AcApDocManager::lockDocument(AcApDocument* doc, AcAp::DocLockMode mode, const ACHAR*,
                                               const ACHAR*, bool) {
  if (!owns(doc)) return Acad::eInvalidInput;
  // Only the outermost lock sets the mode. Example: kWrite and then kRead give a count of 2 and
  // keep kWrite until both are unlocked.
  if (doc->lockCount_++ == 0) doc->lockMode_ = mode;
  return Acad::eOk;
}

Acad::ErrorStatus AcApDocManager::unlockDocument(AcApDocument* doc) {
  if (!owns(doc)) return Acad::eInvalidInput;
  if (doc->lockCount_ == 0) return Acad::eNotApplicable;
  if (--doc->lockCount_ == 0) doc->lockMode_ = AcAp::kNotLocked;
  return Acad::eOk;
}

// The three flags are ignored, and nothing runs here; the text waits in the document's deque until
// the command processor runs it.
Acad::ErrorStatus AcApDocManager::sendStringToExecute(AcApDocument* doc, const ACHAR* text, bool, bool, bool) {
  if (!owns(doc) || text == nullptr) return Acad::eInvalidInput;
  doc->queued_.emplace_back(text);
  return Acad::eOk;
}

void AcApDocManager::addReactor(AcApDocManagerReactor* reactor) {
  // A null reactor or one already added is ignored, so removeReactor needs to be called only once.
  if (reactor && std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end())
    reactors_.push_back(reactor);
}

void AcApDocManager::removeReactor(AcApDocManagerReactor* reactor) { std::erase(reactors_, reactor); }

// Order matters here: reactors hear documentCreated before documentBecameCurrent, which
// setCurDocument sends. Modules then get kLoadDwgMsg with the document already current and its
// database the working one.
void AcApDocManager::adopt(std::unique_ptr<AcApDocument> owned) {
  AcApDocument* doc = owned.get();
  documents_.push_back(std::move(owned));
  const auto snapshot = reactors_;
  for (AcApDocManagerReactor* r : snapshot) r->documentCreated(doc);
  setCurDocument(doc);
  acrxDynamicLinker()->sendToModules(AcRx::kLoadDwgMsg, doc);
  // Collects failures and clean-state updates from any saves the modules made while loading.
  noteSaveResults();
  // What the modules did on load (a seal picture rebuilt and saved) is not the user's change.
  if (owns(doc)) markClean(doc);
}

AcApDocument* AcApDocManager::newDocument() {
  adopt(std::make_unique<AcApDocument>(std::make_unique<AcDbDatabase>()));
  // This is the new document unless a load handler changed the current document.
  return current_;
}

Acad::ErrorStatus AcApDocManager::openDocument(const std::string& path, bool readOnly, AcApDocument** opened,
                                               std::string* error, const std::string& fileNameAfterOpen) {
  // Cleared first, so every failure path leaves *opened null.
  if (opened) *opened = nullptr;
  std::string failure;
  if (!cadhost::checkRegularFile(path, failure)) {
    if (error) *error = failure;
    return Acad::eFileAccessErr;
  }
  auto database = std::make_unique<AcDbDatabase>();
  // The lock is taken on the file that saves go to, which differs from `path` when
  // fileNameAfterOpen is given.
  const std::string saveTo = fileNameAfterOpen.empty() ? path : fileNameAfterOpen;
  std::string readOnlyReason;
  if (!readOnly) readOnlyReason = takeForWriting(*database, saveTo);
  const Acad::ErrorStatus status = database->readDxfFile(path);
  if (status != Acad::eOk) {
    if (error) *error = database->lastError().empty() ? "cannot read " + path : database->lastError();
    return status;
  }
  if (!fileNameAfterOpen.empty()) {
    database->setFileName(fileNameAfterOpen);
    database->watchFile(fileNameAfterOpen);
  }
  // Failing to take the lock makes the document read-only instead of failing the open; the reason
  // is kept in readOnlyReason_.
  database->setReadOnly(readOnly || !readOnlyReason.empty());
  auto doc = std::make_unique<AcApDocument>(std::move(database));
  doc->readOnlyReason_ = readOnlyReason;
  adopt(std::move(doc));
  if (opened) *opened = current_;
  return Acad::eOk;
}

// Checks run in order, and the first failure becomes the reason: target exists but is not a
// regular file, target has no write permission, another document here uses the same lock file, and
// finally lockFile, which waits up to lockWait_.
std::string AcApDocManager::takeForWriting(AcDbDatabase& database, const std::string& saveTo) {
  const std::string target = cadhost::resolveSaveTarget(saveTo);
  const cadhost::DiskFile state = cadhost::inspectFile(target);
  if (state.exists && !state.regular) return "cannot write " + saveTo + ": not a regular file";
  if (cadhost::isReadOnlyFile(target, state)) return "cannot write " + saveTo + ": the file is read-only";
  const std::string lockPath = platform::LockFileFor(target);
  // Lock file paths are compared, so two spellings of the same target are caught inside this
  // process.
  for (const auto& other : documents_)
    if (other->database()->lockFilePath() == lockPath) return "cannot write " + saveTo + ": it is open in another document";
  if (database.lockFile(saveTo, lockWait_) != Acad::eOk) return "cannot write " + saveTo + ": " + database.lastError();
  return {};
}

Acad::ErrorStatus AcApDocManager::closeDocument(AcApDocument* doc) {
  if (!owns(doc)) return Acad::eInvalidInput;
  const auto snapshot = reactors_;
  // Reactors, then modules, are told while the document is still owned, and still current if it
  // was.
  for (AcApDocManagerReactor* r : snapshot) r->documentToBeDestroyed(doc);
  acrxDynamicLinker()->sendToModules(AcRx::kUnloadDwgMsg, doc);
  noteSaveResults();
  const auto it = std::find_if(documents_.begin(), documents_.end(),
                               [&](const std::unique_ptr<AcApDocument>& d) { return d.get() == doc; });
  // Moved out before the erase, so the document is destroyed only when this function returns,
  // after any new current document has been set.
  std::unique_ptr<AcApDocument> dying = std::move(*it);
  documents_.erase(it);
  if (current_ == doc) {
    current_ = nullptr;
    acdbHostApplicationServices()->setWorkingDatabase(nullptr);
    // The most recently adopted remaining document becomes current. Example: with A, B and C open
    // and C current, closing C makes B current.
    if (!documents_.empty()) setCurDocument(documents_.back().get());
  }
  return Acad::eOk;
}

void AcApDocManager::closeAll() {
  while (!documents_.empty()) closeDocument(documents_.back().get());
}

Acad::ErrorStatus AcApDocManager::saveDocument(AcApDocument* doc, const std::string& path, std::string* error) {
  if (!owns(doc)) return Acad::eInvalidInput;
  AcDbDatabase* db = doc->database();
  const Acad::ErrorStatus status = path.empty() ? db->save() : db->saveAs(path);
  if (status != Acad::eOk) {
    noteSaveFailure(db);
    // *error receives saveFailureText_, which holds the text of the first failure since
    // clearSaveFailed.
    if (error) *error = saveFailureText_;
  }
  return status;
}

void AcApDocManager::noteSaveFailure(const AcDbDatabase* db) {
  saveFailed_ = true;
  // Only the first failure's text is kept; later failures just set the flag.
  if (saveFailureText_.empty()) saveFailureText_ = db->lastError().empty() ? "cannot save the drawing" : db->lastError();
}

void AcApDocManager::noteSaveResults() {
  for (const auto& d : documents_) {
    if (d->database()->lastSaveFailed()) noteSaveFailure(d->database());
    // A savesDone count that moved since the clean mark means the drawing was saved, by the host
    // or a module, so the clean state is retaken from what is now in memory.
    if (d->tracked_ && d->database()->impl().savesDone != d->cleanSaves_) markClean(d.get());
  }
}

std::size_t AcApDocManager::contentHash(AcApDocument* doc) {
  // Writes the whole drawing as DXF text in memory; this is the cost that makes tracking opt-in.
  return std::hash<std::string>{}(cadhost::dxf::writeDrawing(doc->database()->impl()));
}

void AcApDocManager::markClean(AcApDocument* doc) const {
  // With tracking off or for a read-only document nothing is recorded, and tracked_ stays false,
  // so hasUnsavedChanges reports no changes.
  if (!trackChanges_ || doc->isReadOnly()) return;
  doc->tracked_ = true;
  doc->cleanSaves_ = doc->database()->impl().savesDone;
  doc->cleanHash_ = contentHash(doc);
}

bool AcApDocManager::hasUnsavedChanges(AcApDocument* doc) const {
  if (!owns(doc) || !doc->tracked_ || doc->isReadOnly()) return false;
  // Retakes the clean state first when the drawing was saved since it was last marked clean, so a
  // save made elsewhere counts as clean.
  if (doc->database()->impl().savesDone != doc->cleanSaves_) markClean(doc);
  return contentHash(doc) != doc->cleanHash_;
}

AcApDocManager* acDocManagerPtr() {
  // Created on first call and destroyed at process exit, which runs the destructor above.
  static AcApDocManager manager;
  return &manager;
}
