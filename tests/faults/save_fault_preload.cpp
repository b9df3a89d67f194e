// A library preloaded into sealcad by save_fault_tests: it replaces the file-system calls of
// drawing saves (host/dxf/save_file_ops.h) by ones that count themselves and make one chosen
// call go wrong, so the test can break a real signing or revocation at each of its steps.
//
//   SEALCAD_SAVE_FAULT_LOG   file to which every call appends its name and number, one a line
//   SEALCAD_SAVE_FAULT_AT    number (from 1) of the call that goes wrong; 0 or unset: none
//   SEALCAD_SAVE_FAULT_MODE  "fail": that call reports an error (the disk is full, the folder
//                            is read-only); "kill": the process kills itself with SIGKILL just
//                            before making that call
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/dxf/save_file_ops.h"

namespace {

cadhost::SaveFileOps gReal;
long gCalls = 0;
long gFailAt = 0;
bool gKill = false;
const char* gLog = nullptr;

// True when this call is the one to break; in kill mode it never returns then.
bool Broken(const char* what) {
  ++gCalls;
  if (gLog) {
    if (FILE* f = std::fopen(gLog, "a")) {
      std::fprintf(f, "%ld %s\n", gCalls, what);
      std::fclose(f);
    }
  }
  if (gCalls != gFailAt) return false;
  if (gKill) ::kill(::getpid(), SIGKILL);
  return true;
}

int CreateTemp(char* name) {
  if (Broken("create")) {
    errno = ENOSPC;
    return -1;
  }
  return gReal.createTemp(name);
}
ssize_t Write(int fd, const void* data, std::size_t size) {
  if (Broken("write")) {
    errno = ENOSPC;
    return -1;
  }
  return gReal.write(fd, data, size);
}
int Sync(int fd) {
  if (Broken("sync")) {
    errno = EIO;
    return -1;
  }
  return gReal.sync(fd);
}
int Close(int fd) {
  // A failing close(2) has still released the descriptor.
  if (Broken("close")) {
    gReal.close(fd);
    errno = EIO;
    return -1;
  }
  return gReal.close(fd);
}
int Rename(const char* from, const char* to) {
  if (Broken("rename")) {
    errno = EROFS;
    return -1;
  }
  return gReal.rename(from, to);
}

__attribute__((constructor)) void Install() {
  gLog = std::getenv("SEALCAD_SAVE_FAULT_LOG");
  if (const char* at = std::getenv("SEALCAD_SAVE_FAULT_AT")) gFailAt = std::strtol(at, nullptr, 10);
  if (const char* mode = std::getenv("SEALCAD_SAVE_FAULT_MODE")) gKill = std::string(mode) == "kill";
  // The folder flush after the rename is passed through: its failure changes no outcome.
  gReal = cadhost::setSaveFileOps({CreateTemp, Write, Sync, Close, Rename, cadhost::systemSaveFileOps().syncFolder});
}

}  // namespace
