/*
 * Reads whole picture files into memory with a size cap, and writes them through
 * platform::AtomicFile, turning each failure into a message that names the path and the system
 * reason. WriteFileAtomically is Open, Write and Commit in one go. AtomicFileWriter keeps the path
 * so that Commit's message can name it.
 */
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
  // A folder, pipe or device is refused here, so st_size below is the length of a regular file.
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
  // read may return fewer bytes than asked, so it loops; EINTR retries, while an error or end of
  // file before the expected size ends the loop as a short read, e.g. a file that shrank after
  // fstat.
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
  // out changes only on success; an empty regular file gives an empty vector and true.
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

bool AtomicFileWriter::Open(const std::string& path, std::string* error) {
  if (path.empty() || path.back() == '/') {
    if (error) *error = "no file name given";
    return false;
  }
  path_ = path;
  if (file_.Open(path, FolderHolding(path) + "/.seal-tmp-XXXXXX", 0644)) return true;
  SetError(error, "cannot create a temporary file for", path, file_.error());
  return false;
}

bool AtomicFileWriter::Commit(WriteMode mode, std::string* error) {
  if (file_.fd() < 0) {
    if (error) *error = "no file is being written";
    return false;
  }
  if (file_.Commit(mode)) return true;
  const int err = file_.error();
  // The reason follows the failed step: anything before the rename is a write failure, EEXIST at
  // the rename means an existing target under kCreateNew, and any other rename error means the new
  // file could not take the name.
  const char* what = file_.failedStep() != platform::AtomicFile::Step::kRename ? "cannot write"
                     : err == EEXIST                                          ? "will not overwrite"
                                                                              : "cannot move the new file to";
  SetError(error, what, path_, err);
  return false;
}

}  // namespace platform::gdi
