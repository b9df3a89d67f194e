#include "platform/gdi/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/folder_sync.h"

namespace platform::gdi {
namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Moves tmp to path without ever replacing an existing file.
int RenameNoReplace(const std::string& tmp, const std::string& path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without the flag: a hard link fails when the name exists.
  if (::link(tmp.c_str(), path.c_str()) != 0) return errno;
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& out,
                   std::string* error) {
  // Non-blocking, so that a named pipe given as a picture cannot hang the caller on open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetError(error, "cannot open", path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = "not a regular file: " + path;
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
    ::close(fd);
    if (error) *error = "file too large (" + std::to_string(st.st_size) + " bytes): " + path;
    return false;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != bytes.size()) {
    if (error) *error = "short read: " + path;
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, WriteMode mode,
                         std::string* error) {
  AtomicFileWriter file;
  if (!file.Open(path, error)) return false;
  file.Write(bytes);
  return file.Commit(mode, error);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  fd_ = -1;
  tmp_.clear();
}

bool AtomicFileWriter::Open(const std::string& path, std::string* error) {
  Discard();
  failed_ = false;
  writeErrno_ = 0;
  if (path.empty() || path.back() == '/') {
    if (error) *error = "no file name given";
    return false;
  }
  std::string tmp = FolderHolding(path) + "/.seal-tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    SetError(error, "cannot create a temporary file for", path, errno);
    return false;
  }
  ::fchmod(fd, 0644);
  fd_ = fd;
  tmp_ = tmp;
  path_ = path;
  return true;
}

bool AtomicFileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || failed_) return false;
  if (!WriteAll(fd_, bytes)) {
    failed_ = true;
    writeErrno_ = errno;
  }
  return !failed_;
}

bool AtomicFileWriter::Commit(WriteMode mode, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "no file is being written";
    return false;
  }
  if (failed_ || ::fsync(fd_) != 0) {
    SetError(error, "cannot write", path_, failed_ ? writeErrno_ : errno);
    Discard();
    return false;
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    SetError(error, "cannot write", path_, errno);
    Discard();
    return false;
  }
  int err = 0;
  if (mode == WriteMode::kCreateNew) {
    err = RenameNoReplace(tmp_, path_);
  } else if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    err = errno;
  }
  if (err != 0) {
    SetError(error, err == EEXIST ? "will not overwrite" : "cannot move the new file to", path_, err);
    Discard();
    return false;
  }
  tmp_.clear();
  // Make the new name itself durable; a failure here does not undo the completed write.
  SyncFolderOf(path_);
  return true;
}

}  // namespace platform::gdi
