#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(20);

// The holder's process id as the lock file states it, or empty.
std::string HolderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string digits;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) digits += text[i];
  return digits;
}

// True when `fd` is still the file found under `path` (a holder that let go removed it, and a
// lock on the removed file guards nothing).
bool StillNamed(int fd, const std::string& path) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileLock::Result FileLock::Acquire(const std::string& lockPath, std::chrono::milliseconds wait, std::string* why) {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::string holder;
  while (true) {
    // O_NOFOLLOW: a link planted under the lock file's name must not make us write elsewhere.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (why) *why = "cannot make the lock file " + lockPath + ": " + std::strerror(errno);
      return Result::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillNamed(fd, lockPath)) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
          // The lock holds without the note; only the message of a refused caller is poorer.
        }
        fd_ = fd;
        path_ = lockPath;
        return Result::kLocked;
      }
      ::close(fd);
      continue;  // the holder removed the file as we locked it: take the new one
    }
    const int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) {
      ::close(fd);
      if (why) *why = "cannot lock " + lockPath + ": " + std::strerror(err);
      return Result::kFailed;
    }
    holder = HolderOf(fd);
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  if (why) *why = holder.empty() ? "another program" : "process " + holder;
  return Result::kBusy;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so a waiter that gets the lock next sees it is stale.
  if (StillNamed(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string LockFileFor(const std::string& file) {
  const auto slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  return folder + "." + name + ".lock";
}

}  // namespace platform
