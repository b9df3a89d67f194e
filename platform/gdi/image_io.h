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

}  // namespace platform::gdi
