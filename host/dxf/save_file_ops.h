// The file-system calls a drawing save makes, gathered in one table so that a test can make
// any one of them fail and check that the drawing on disk is either the old file or the new
// one, never a torn mix.
//
// The table is process-wide and read by every save (host/dxf/dxf_writer.cpp). Tests swap it
// with setSaveFileOps() before a save and restore the previous table afterwards; production
// code never changes it. Saves run on the host's main thread, so the table is not locked.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace cadhost {

struct SaveFileOps {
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
};

// The table that calls the operating system.
const SaveFileOps& systemSaveFileOps();
// The table saves use now.
const SaveFileOps& saveFileOps();
// Makes saves use `ops` and returns the table used until now. Every member must be set.
SaveFileOps setSaveFileOps(const SaveFileOps& ops);

}  // namespace cadhost
