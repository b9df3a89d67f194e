// Making a new name in a folder last: after a file was renamed into place, the folder's own
// entry list must reach the disk too, or a crash can bring back the old file. Any thread.
#pragma once

#include <string>

namespace platform {

// fsync(2) of the folder holding `path` ("." for a bare name). Failures are ignored: the
// rename before it has happened either way.
void SyncFolderOf(const std::string& path);

}  // namespace platform
