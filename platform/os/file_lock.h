// Advisory locks between processes that write the same file, kept in a lock file beside it.
//
// The lock is flock(2) on a lock file that is never renamed, so it survives the atomic
// replacement of the file it guards (a lock on the guarded file itself would stay behind on
// the old inode). The holder writes its process id into the lock file, so a refused caller can
// say who holds it, and removes the lock file when it lets go. A process that dies loses its
// lock at once (the kernel drops it); the lock file it leaves behind is empty of meaning and
// is taken over by the next caller. docs/drawing-files.md describes the protocol for other
// programs.
//
// A FileLock owns its descriptor; it is movable, not copyable, and lets go when destroyed.
// Two FileLock objects of one process exclude each other as two processes do. Any thread.
#pragma once

#include <chrono>
#include <string>

namespace platform {

class FileLock {
 public:
  enum class Result {
    kLocked,  // the lock is held
    kBusy,    // another holder kept it for the whole wait
    kFailed,  // the lock file cannot be made or locked (missing or read-only folder, ...)
  };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of `lockPath`, trying again every few milliseconds for up to `wait`. Any
  // lock held before is let go first. On kBusy `*why` names the holder ("process 1234" when
  // the lock file says so); on kFailed it says what the system refused.
  Result Acquire(const std::string& lockPath, std::chrono::milliseconds wait, std::string* why = nullptr);
  // Removes the lock file and lets go; nothing when no lock is held.
  void Release();

  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The lock file that guards `file`: ".NAME.lock" in the same folder.
std::string LockFileFor(const std::string& file);

}  // namespace platform
