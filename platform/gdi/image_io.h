// Whole-file reads with a size cap and atomic file writes for picture files. A write goes to a
// temporary file in the target's folder, is flushed to disk and then renamed over the target,
// so a failure at any point leaves the old file (or no file) behind, never a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::gdi {

enum class WriteMode {
  kReplace,    // an existing file is replaced in one step
  kCreateNew,  // fails when the file exists; for callers that must never overwrite a file
};

// Reads a regular file of at most maxSize bytes. False, with a reason, for a missing or
// unreadable file, something that is not a regular file, or a larger file.
bool ReadFileBytes(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& out,
                   std::string* error);

// Writes bytes to path atomically (see above). The new file is readable by everyone and
// writable by its owner.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, WriteMode mode,
                         std::string* error);

// The same write in pieces, for files made piece by piece (a picture written row by row):
// Open makes the temporary file, Write appends, Commit flushes and renames it into place. A
// file never committed is removed when the object goes. Owns its descriptor; not copyable.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string* error);
  // False once any write failed; later writes then do nothing.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Commit(WriteMode mode, std::string* error);

 private:
  void Discard();

  int fd_ = -1;
  bool failed_ = false;
  int writeErrno_ = 0;
  std::string path_;
  std::string tmp_;
};

}  // namespace platform::gdi
