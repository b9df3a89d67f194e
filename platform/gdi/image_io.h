// Whole-file reads with a size cap and atomic file writes for picture files. A write goes to a
// temporary file in the target's folder, is flushed to disk and then renamed over the target,
// so a failure at any point leaves the old file (or no file) behind, never a half-written one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/atomic_file.h"

namespace platform::gdi {

using WriteMode = platform::WriteMode;

// Reads a regular file of at most maxSize bytes. False, with a reason, for a missing or
// unreadable file, something that is not a regular file, or a larger file.
bool ReadFileBytes(const std::string& path, std::size_t maxSize, std::vector<std::uint8_t>& out,
                   std::string* error);

// Writes bytes to path atomically (see above). The new file is readable by everyone and
// writable by its owner.
bool WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, WriteMode mode,
                         std::string* error);

// The same write in pieces, for files made piece by piece (a picture written row by row):
// Open makes the temporary file, Write appends, Commit flushes and renames it into place (all
// by platform::AtomicFile), with a reason naming the file on failure. A file never committed
// is removed when the object goes. Not copyable.
class AtomicFileWriter {
 public:
  bool Open(const std::string& path, std::string* error);
  // False once any write failed; later writes then do nothing.
  bool Write(std::span<const std::uint8_t> bytes) { return file_.Write(bytes); }
  bool Commit(WriteMode mode, std::string* error);

 private:
  platform::AtomicFile file_;
  std::string path_;
};

}  // namespace platform::gdi
