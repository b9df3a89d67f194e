// The atomic replacement of a drawing file (dxf_io.h), written by the platform's AtomicFile
// through the save operations table (save_file_ops.h), so tests can break each call.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/db/drawing_file.h"
#include "host/dxf/dxf_io.h"
#include "host/dxf/save_file_ops.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folder_sync.h"

namespace cadhost::dxf {
namespace {

// A new drawing file gets the usual mode of documents: readable by all, writable by the owner.
constexpr mode_t kNewFileMode = 0644;

// Gives the temporary file the replaced file's owner (when the process may) and mode. The
// owner goes first: changing it clears set-id bits, which the mode then restores.
void keepOwnerAndMode(int fd, const DiskFile& old) {
  if (!old.exists) {
    ::fchmod(fd, kNewFileMode);
    return;
  }
  if (old.owner != ::geteuid() || old.group != ::getegid()) {
    if (::fchown(fd, old.owner, old.group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.group) != 0) {
      // Another user's file that this process may not give away: the new file is ours.
    }
  }
  ::fchmod(fd, old.mode & 07777);
}

}  // namespace

Acad::ErrorStatus saveDrawing(DatabaseImpl& db, const std::string& target, const std::string& shownPath,
                              DiskFile& written, std::string& error) {
  const DiskFile old = inspectFile(target);
  if (old.exists && !old.regular) {
    error = "cannot save " + shownPath + ": not a regular file";
    return Acad::eFileWriteError;
  }
  if (isReadOnlyFile(target, old)) {
    error = "cannot save " + shownPath + ": the file is read-only";
    return Acad::eDwgIsReadOnly;
  }
  removeStaleSaveTemps(target);

  platform::AtomicFile file(saveFileOps());
  if (!file.Open(target, saveTempTemplate(target), kNewFileMode)) {
    error = "cannot save " + shownPath + ": cannot create a file in " + platform::FolderHolding(target);
    return Acad::eFileWriteError;
  }
  bool ok = writeDrawingTo(db, file.fd());
  if (ok) keepOwnerAndMode(file.fd(), old);
  ok = ok && file.Flush();
  if (ok) written = inspectOpenFile(file.fd());
  if (!ok || !file.Commit(platform::WriteMode::kReplace)) {
    file.Discard();
    error = "cannot save " + shownPath + ": writing failed";
    return Acad::eFileWriteError;
  }
  return Acad::eOk;
}

}  // namespace cadhost::dxf
