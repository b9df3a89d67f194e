/*
 * Writes a file through a temporary sibling. Open creates it with ops_.createTemp, Write appends,
 * Flush syncs, and Commit closes it, renames it into place and then syncs the folder. Fail records
 * only the first error and its step; once an error is recorded, Write and Flush do nothing, so a
 * chain of calls stops at the first failure. Discard closes and unlinks whatever temporary file is
 * still held.
 */
#include "platform/os/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/os/folder_sync.h"

namespace platform {
namespace {

int SystemCreateTemp(char* nameTemplate) { return ::mkstemp(nameTemplate); }
ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SystemSync(int fd) { return ::fsync(fd); }
int SystemClose(int fd) { return ::close(fd); }
int SystemRename(const char* from, const char* to) { return std::rename(from, to); }
int SystemSyncFolder(const char* path) {
  // The descriptor is closed whatever fsync returned, and the fsync result is returned.
  const int fd = ::open(FolderHolding(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = ::fsync(fd);
  ::close(fd);
  return synced;
}

constexpr FileWriteOps kSystemOps{SystemCreateTemp, SystemWrite, SystemSync, SystemClose, SystemRename,
                                  SystemSyncFolder};

// Renames without replacing: 0, or the errno (EEXIST when the target exists).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS mean the flag or the call is unsupported here. Any other errno, EEXIST
  // included, is returned as is.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails when the name exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

const FileWriteOps& SystemFileWriteOps() { return kSystemOps; }

// For example, for "a/seal.bmp" the result is FolderHolding's folder followed by
// "/.seal.bmp.XXXXXX". A target without a slash uses the whole string as the name.
std::string TempTemplateFor(const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return FolderHolding(target) + "/." + name + ".XXXXXX";
}

bool AtomicFile::Fail(Step step, int err) {
  if (error_ != 0) return false;
  // A failure reported with errno 0 becomes EIO, so error() is nonzero after any failure.
  error_ = err != 0 ? err : EIO;
  failedStep_ = step;
  return false;
}

bool AtomicFile::Open(const std::string& target, std::string tempTemplate, unsigned mode) {
  // Drops any earlier temporary file and clears the error state, so one object can be reused.
  Discard();
  error_ = 0;
  failedStep_ = Step::kNone;
  flushed_ = false;
  if (target.empty() || target.back() == '/') return Fail(Step::kCreate, EINVAL);
  // mkstemp rewrites the XXXXXX in place, so it needs a writable, terminated copy; temp_ then
  // takes the name it produced.
  std::vector<char> name(tempTemplate.begin(), tempTemplate.end());
  name.push_back('\0');
  const int fd = ops_.createTemp(name.data());
  if (fd < 0) return Fail(Step::kCreate, errno);
  ::fchmod(fd, static_cast<mode_t>(mode));
  fd_ = fd;
  temp_ = name.data();
  target_ = target;
  return true;
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || error_ != 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ops_.write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried, and short writes continue from where they
      // stopped.
      if (errno == EINTR) continue;
      return Fail(Step::kWrite, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::Flush() {
  if (fd_ < 0 || error_ != 0) return false;
  // flushed_ makes a repeated Flush, such as the one inside Commit, skip a second fsync.
  if (!flushed_ && ops_.sync(fd_) != 0) return Fail(Step::kFlush, errno);
  flushed_ = true;
  return true;
}

bool AtomicFile::Commit(WriteMode mode) {
  if (!Flush()) {
    Discard();
    return false;
  }
  const int closed = ops_.close(fd_);
  // Cleared before the result is checked, so Discard does not close the descriptor a second time.
  fd_ = -1;
  if (closed != 0) {
    Fail(Step::kClose, errno);
    Discard();
    return false;
  }
  int err = 0;
  if (mode == WriteMode::kCreateNew) {
    // kCreateNew uses RenameNoReplace directly rather than ops_.rename.
    err = RenameNoReplace(temp_, target_);
  } else if (ops_.rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    Fail(Step::kRename, err);
    Discard();
    return false;
  }
  // Cleared so Discard has no temporary file to remove once the rename has succeeded.
  temp_.clear();
  // Makes the new name itself durable; a failure here does not undo the completed write.
  ops_.syncFolder(target_.c_str());
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) ops_.close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  fd_ = -1;
  temp_.clear();
}

bool WriteFileAtomically(const std::string& target, const std::string& tempTemplate,
                         std::span<const std::uint8_t> bytes, unsigned mode, WriteMode writeMode, int* error) {
  AtomicFile file;
  // The && chain stops at the first failed step, and the destructor then removes any temporary
  // file left behind.
  const bool ok = file.Open(target, tempTemplate, mode) && file.Write(bytes) && file.Commit(writeMode);
  if (error) *error = file.error();
  return ok;
}

}  // namespace platform
