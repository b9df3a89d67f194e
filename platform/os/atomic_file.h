// The one way a user's file is written: to a temporary file beside the target, flushed to
// disk, closed, renamed over the target, and the folder's entry list flushed last. A failure
// at any step leaves the old file (or no file) and no temporary file behind, never a torn mix.
//
// Drawings, pictures and key-device files are all written through AtomicFile. The
// file-system calls go through a table (FileWriteOps) so a test can make any one of them fail.
// An AtomicFile is used by one thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

// The file-system calls of an atomic write.
struct FileWriteOps {
  // mkstemp(3): creates the temporary file beside the target; a descriptor or -1.
  int (*createTemp)(char* nameTemplate);
  // write(2): may write fewer bytes than asked; -1 on failure.
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // fsync(2): 0 or -1.
  int (*sync)(int fd);
  // close(2): 0 or -1.
  int (*close)(int fd);
  // rename(2) of the temporary file over the target: 0 or -1.
  int (*rename)(const char* from, const char* to);
  // fsync(2) of the folder holding the renamed file (SyncFolderOf); 0 or -1.
  int (*syncFolder)(const char* path);
};

// The table that calls the operating system.
const FileWriteOps& SystemFileWriteOps();

enum class WriteMode {
  kReplace,    // an existing file is replaced in one step
  kCreateNew,  // fails when the file exists; for callers that must never overwrite a file
};

class AtomicFile {
 public:
  explicit AtomicFile(const FileWriteOps& ops = SystemFileWriteOps()) : ops_(ops) {}
  // A file never committed is closed and its temporary file removed.
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file from `tempTemplate` (a mkstemp(3) template ending in "XXXXXX",
  // in the folder of `target`) with permission bits `mode`.
  bool Open(const std::string& target, std::string tempTemplate, unsigned mode);
  // The temporary file's descriptor while open, for writers of their own; -1 otherwise.
  int fd() const { return fd_; }
  // Appends bytes; false once any write failed, and later writes then do nothing.
  bool Write(std::span<const std::uint8_t> bytes);
  // Flushes what was written to disk (once); done by Commit when not done before.
  bool Flush();
  // Flushes, closes and renames the file into place, then flushes the folder. A failing
  // folder flush does not undo the completed write.
  bool Commit(WriteMode mode = WriteMode::kReplace);
  // Closes and removes the temporary file of a write not committed.
  void Discard();

  // errno of the first failure (EEXIST for a kCreateNew target that exists); 0 when none.
  int error() const { return error_; }
  enum class Step { kNone, kCreate, kWrite, kFlush, kClose, kRename };
  // The step that failed first.
  Step failedStep() const { return failedStep_; }

 private:
  bool Fail(Step step, int err);

  const FileWriteOps& ops_;
  int fd_ = -1;
  bool flushed_ = false;
  int error_ = 0;
  Step failedStep_ = Step::kNone;
  std::string target_;
  std::string temp_;
};

// The whole write in one call; false with `error` (errno) set on failure.
bool WriteFileAtomically(const std::string& target, const std::string& tempTemplate,
                         std::span<const std::uint8_t> bytes, unsigned mode, WriteMode writeMode, int* error);

// The usual temporary name for `target`: ".<name>.XXXXXX" in its folder.
std::string TempTemplateFor(const std::string& target);

}  // namespace platform
