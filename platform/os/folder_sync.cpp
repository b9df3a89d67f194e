/*
 * Finds the folder of a path by its last slash and fsyncs that folder, so that a rename into it
 * reaches the disk.
 */
#include "platform/os/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string FolderHolding(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A name directly under the root gives "/" rather than an empty folder name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolderOf(const std::string& path) {
  const int fd = ::open(FolderHolding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is skipped without any report.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace platform
