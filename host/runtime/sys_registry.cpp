/*
 * Hands out the host's services by key, each a function-local static created on first use and kept
 * for the process; an unknown key gives nullptr.
 */
#include "host/runtime/sys_registry.h"

#include "host/runtime/command_stack.h"
#include "host/runtime/dynamic_linker.h"

AcRxService* AcRxSysRegistry::at(std::u16string_view key) const {
  if (key == ACRX_COMMAND_DOCK) return acedRegCmds();
  if (key == ACRX_DYNAMIC_LINKER) return acrxDynamicLinker();
  return nullptr;
}

AcRxSysRegistry* acrxSysRegistry() {
  static AcRxSysRegistry registry;
  return &registry;
}

AcEdCommandStack* acedRegCmds() {
  static AcEdCommandStack stack;
  return &stack;
}
