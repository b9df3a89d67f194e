// Facts about a drawing file on disk that opening and saving rely on: which file a save of a
// path really writes, whether the user may write it, whether it is still the file that was
// read, and which leftovers of earlier saves lie beside it (internal to host/).
//
// docs/drawing-files.md describes the behaviour for users. Every function is a plain query or
// a small file-system change; none keeps state. Main thread only, like every save.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace cadhost {

// A file as stat(2) sees it. Two states name the same contents when device, inode, size and
// modification time agree: an atomic replacement gives a new inode, an edit in place a new
// time or size.
struct DiskFile {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;

  bool sameContentsAs(const DiskFile& other) const;
};

// The state of the file at `path`, symbolic links followed; exists is false when there is none.
DiskFile inspectFile(const std::string& path);
// The state of an open file.
DiskFile inspectOpenFile(int fd);

// The file a save of `path` replaces: `path` with symbolic links at its end followed (also a
// link to a file that does not exist yet), so that the save writes beside the target and the
// link stays a link. A loop of links gives `path` itself, which the save then replaces.
std::string resolveSaveTarget(const std::string& path);

// True when the user may not write the file: it has no write bit at all (honoured even for
// root, as a CAD host honours the read-only attribute) or the system denies this process
// writing it. A missing file is not read-only.
bool isReadOnlyFile(const std::string& path, const DiskFile& state);

// Refuses anything but a regular file before it is opened, so a named pipe or a device cannot
// block the reader. False with "cannot read PATH: not a regular file"; a missing file passes
// (the open reports it).
bool checkRegularFile(const std::string& path, std::string& error);

// The mkstemp(3) template of a save's temporary file: ".NAME.XXXXXX" beside `target`.
std::string saveTempTemplate(const std::string& target);
// Removes temporary files a killed save of `target` left beside it: regular files of this
// user named ".NAME." plus six letters or digits. Called by a save that holds the drawing's
// lock, so no other save of the same drawing can be writing one. Returns how many went.
int removeStaleSaveTemps(const std::string& target);

}  // namespace cadhost
