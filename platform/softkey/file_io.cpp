#include "platform/softkey/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/os/atomic_file.h"

namespace softkey {

std::optional<Bytes> ReadFileCapped(const std::string& path, size_t maxSize) {
  // Without O_NONBLOCK, opening a named pipe put in place of a slot file would wait for a
  // writer forever; the flag changes nothing for the regular files read below.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > maxSize) {
    ::close(fd);
    return std::nullopt;
  }
  Bytes out;
  unsigned char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (r == 0) break;
    if (out.size() + static_cast<size_t>(r) > maxSize) {  // the file grew while we read it
      ::close(fd);
      return std::nullopt;
    }
    out.insert(out.end(), buf, buf + r);
  }
  ::close(fd);
  return out;
}

std::optional<std::string> ReadTextFileCapped(const std::string& path, size_t maxSize) {
  auto bytes = ReadFileCapped(path, maxSize);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode) {
  // The temporary name keeps ".tmp-" so a file a crash leaves behind is known for what it is.
  return platform::WriteFileAtomically(path, path + ".tmp-XXXXXX",
                                       std::span(static_cast<const std::uint8_t*>(data), size), mode,
                                       platform::WriteMode::kReplace, nullptr);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace softkey
