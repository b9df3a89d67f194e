/*
 * Keeps the table saves use in a function-local static, first copied from the system table;
 * setSaveFileOps overwrites that copy and returns the one it replaced.
 */
#include "host/dxf/save_file_ops.h"

namespace cadhost {

namespace {

SaveFileOps& current() {
  static SaveFileOps ops = platform::SystemFileWriteOps();
  return ops;
}

}  // namespace

const SaveFileOps& systemSaveFileOps() { return platform::SystemFileWriteOps(); }

const SaveFileOps& saveFileOps() { return current(); }

SaveFileOps setSaveFileOps(const SaveFileOps& ops) {
  SaveFileOps previous = current();
  current() = ops;
  return previous;
}

}  // namespace cadhost
