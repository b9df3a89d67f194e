// The file-system calls a drawing save makes, gathered in one table so that a test can make
// any one of them fail and check that the drawing on disk is either the old file or the new
// one, never a torn mix.
//
// The table is process-wide and read by every save (host/dxf/dxf_writer.cpp). Tests swap it
// with setSaveFileOps() before a save and restore the previous table afterwards; production
// code never changes it. Saves run on the host's main thread, so the table is not locked.
#pragma once

#include "platform/os/atomic_file.h"

namespace cadhost {

// The calls of the platform's atomic writer (platform/os/atomic_file.h); the drawing save
// passes this table to it.
using SaveFileOps = platform::FileWriteOps;

// The table that calls the operating system.
const SaveFileOps& systemSaveFileOps();
// The table saves use now.
const SaveFileOps& saveFileOps();
// Makes saves use `ops` and returns the table used until now. Every member must be set.
SaveFileOps setSaveFileOps(const SaveFileOps& ops);

}  // namespace cadhost
