#include "host/dxf/save_file_ops.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace cadhost {

namespace {

int SystemCreateTemp(char* nameTemplate) { return ::mkstemp(nameTemplate); }
ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SystemSync(int fd) { return ::fsync(fd); }
int SystemClose(int fd) { return ::close(fd); }
int SystemRename(const char* from, const char* to) { return std::rename(from, to); }

constexpr SaveFileOps kSystemOps{SystemCreateTemp, SystemWrite, SystemSync, SystemClose, SystemRename};

SaveFileOps& current() {
  static SaveFileOps ops = kSystemOps;
  return ops;
}

}  // namespace

const SaveFileOps& systemSaveFileOps() { return kSystemOps; }

const SaveFileOps& saveFileOps() { return current(); }

SaveFileOps setSaveFileOps(const SaveFileOps& ops) {
  SaveFileOps previous = current();
  current() = ops;
  return previous;
}

}  // namespace cadhost
