/*
 * Holds the process's current frontend pointer, not owned, falling back to one silent scripted
 * frontend.
 */
#include "host/runtime/frontend.h"

#include "host/runtime/scripted_frontend.h"

namespace {

HostFrontend* installed = nullptr;

}  // namespace

HostFrontend& hostFrontend() {
  static ScriptedFrontend silent;
  return installed ? *installed : silent;
}

HostFrontend* setHostFrontend(HostFrontend* frontend) {
  HostFrontend* previous = installed;
  installed = frontend;
  return previous;
}
