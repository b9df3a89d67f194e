// The folder a file lies in, and making a new name in it last: after a file was renamed into
// place, the folder's own entry list must reach the disk too, or a crash can bring back the
// old file. Any thread.
#pragma once

#include <string>

namespace platform {

// The folder holding `path`: the part before its last "/", "." for a bare name and "/" for a
// name in the root. A temporary file that replaces `path` by a rename is made there, on the
// same file system.
std::string FolderHolding(const std::string& path);

// fsync(2) of the folder holding `path`. Failures are ignored: the rename before it has
// happened either way.
void SyncFolderOf(const std::string& path);

}  // namespace platform
