// The members of AcDbDatabase that turn a database into a drawing file and back: a new
// database starts from the empty drawing, readDxfFile reads one, saveAs and save write one
// under the drawing's lock, lockFile and watchFile keep track of the file on disk. They sit
// here, beside the DXF reader and writer they call, so that host/db stays below host/dxf.
#include <chrono>
#include <string>

#include "host/db/database.h"
#include "host/db/database_impl.h"
#include "host/db/drawing_file.h"
#include "host/dxf/dxf_io.h"
#include "platform/os/file_lock.h"

AcDbDatabase::AcDbDatabase() : impl_(std::make_unique<cadhost::DatabaseImpl>(this)) {
  std::string error;
  cadhost::dxf::readDrawing(*impl_, cadhost::dxf::emptyDrawingText(), error);
}

Acad::ErrorStatus AcDbDatabase::readDxfFile(const std::string& path) {
  cadhost::FileText text;
  cadhost::DiskFile read;
  Acad::ErrorStatus es = cadhost::dxf::readFile(path, text, impl_->lastError, &read);
  if (es == Acad::eOk) es = cadhost::dxf::readDrawing(*impl_, std::move(text), impl_->lastError, path);
  if (es != Acad::eOk) {
    std::string error = impl_->lastError;
    std::string ignored;
    cadhost::dxf::readDrawing(*impl_, cadhost::dxf::emptyDrawingText(), ignored);
    impl_->lastError = error;
    return es;
  }
  impl_->fileName = path;
  impl_->watchedTarget = cadhost::resolveSaveTarget(path);
  impl_->watchedState = read;
  impl_->lastError.clear();
  return Acad::eOk;
}

namespace {

// Takes the drawing lock `lockPath` into `lock`, waiting up to `wait`. eOk; eFileInUse with
// `why` "it is in use by process 1234" (from the lock file's note on its holder) when the
// holder kept it; eFileAccessErr with the system's refusal when no lock file can be made.
Acad::ErrorStatus takeDrawingLock(platform::FileLock& lock, const std::string& lockPath,
                                  std::chrono::milliseconds wait, std::string& why) {
  switch (lock.Acquire(lockPath, wait, &why)) {
    case platform::FileLock::Result::kLocked:
      return Acad::eOk;
    case platform::FileLock::Result::kBusy:
      why = "it is in use by " + why;
      return Acad::eFileInUse;
    case platform::FileLock::Result::kFailed:
      break;
  }
  return Acad::eFileAccessErr;
}

}  // namespace

Acad::ErrorStatus AcDbDatabase::lockFile(const std::string& path, std::chrono::milliseconds wait) {
  const std::string lockPath = platform::LockFileFor(cadhost::resolveSaveTarget(path));
  if (impl_->fileLock.held() && impl_->fileLock.path() == lockPath) return Acad::eOk;
  std::string why;
  platform::FileLock lock;
  const Acad::ErrorStatus es = takeDrawingLock(lock, lockPath, wait, why);
  if (es == Acad::eOk) {
    impl_->fileLock = std::move(lock);
    impl_->lastError.clear();
  } else {
    impl_->lastError = why;
  }
  return es;
}

const std::string& AcDbDatabase::lockFilePath() const { return impl_->fileLock.path(); }

void AcDbDatabase::watchFile(const std::string& path) {
  impl_->watchedTarget = cadhost::resolveSaveTarget(path);
  impl_->watchedState = cadhost::inspectFile(impl_->watchedTarget);
}

Acad::ErrorStatus AcDbDatabase::saveAs(const std::string& path) {
  Acad::ErrorStatus es = Acad::eOk;
  const std::string target = cadhost::resolveSaveTarget(path);
  const std::string lockPath = platform::LockFileFor(target);
  // A save outside the lock this database holds takes the target's lock for its own length,
  // so it never races another program's save of the same file.
  platform::FileLock ownLock;
  if (impl_->readOnly) {
    es = Acad::eDwgIsReadOnly;
    impl_->lastError = "cannot save " + path + ": the drawing is open read-only";
  } else if (impl_->r12) {
    es = Acad::eCannotHoldSeals;
    impl_->lastError = "cannot save " + path + ": R12 drawings are opened for reading only";
  } else if (!(impl_->fileLock.held() && impl_->fileLock.path() == lockPath)) {
    std::string why;
    es = takeDrawingLock(ownLock, lockPath, std::chrono::milliseconds(0), why);
    // No lock file beside the drawing means no new file can be written there either.
    if (es == Acad::eFileAccessErr) es = Acad::eFileWriteError;
    if (es != Acad::eOk) impl_->lastError = "cannot save " + path + ": " + why;
  }
  if (es == Acad::eOk && impl_->watchedTarget == target &&
      !cadhost::inspectFile(target).sameContentsAs(impl_->watchedState)) {
    es = Acad::eFileChangedOnDisk;
    impl_->lastError = "cannot save " + path + ": the file changed on disk after it was read";
  }
  if (es == Acad::eOk) {
    cadhost::DiskFile written;
    es = cadhost::dxf::saveDrawing(*impl_, target, path, written, impl_->lastError);
    if (es == Acad::eOk) {
      impl_->watchedTarget = target;
      impl_->watchedState = written;
      // The lock goes along with the file name.
      if (ownLock.held() && impl_->fileLock.held()) impl_->fileLock = std::move(ownLock);
    }
  }
  impl_->saveFailed = es != Acad::eOk;
  if (es == Acad::eOk) {
    impl_->fileName = path;
    impl_->lastError.clear();
    ++impl_->savesDone;
  }
  return es;
}

Acad::ErrorStatus AcDbDatabase::save() {
  if (impl_->fileName.empty()) {
    impl_->saveFailed = true;
    impl_->lastError = "cannot save: the drawing has no file name";
    return Acad::eInvalidInput;
  }
  return saveAs(impl_->fileName);
}

