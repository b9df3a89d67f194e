// File access for the key device folder: capped reads and atomic writes.
//
// Every write goes to a temporary file in the same folder, is flushed to disk and renamed over
// the target, and the folder is flushed too; a failure leaves the old file as it was. This
// matters most for the PIN retry counter, whose lowered value must be on disk before the PIN
// is checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace softkey {

using Bytes = std::vector<unsigned char>;

// The whole file, or nullopt when it is missing, unreadable or larger than maxSize.
std::optional<Bytes> ReadFileCapped(const std::string& path, size_t maxSize);
std::optional<std::string> ReadTextFileCapped(const std::string& path, size_t maxSize);

// Atomic replace; mode is the new file's permission bits. False on any failure.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, unsigned mode = 0600);
inline bool WriteFileAtomic(const std::string& path, const std::string& text, unsigned mode = 0600) {
  return WriteFileAtomic(path, text.data(), text.size(), mode);
}
inline bool WriteFileAtomic(const std::string& path, const Bytes& data, unsigned mode = 0600) {
  return WriteFileAtomic(path, data.data(), data.size(), mode);
}

bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);
// Joins with a single "/".
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace softkey
