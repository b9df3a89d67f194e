// The module's exported functions and its one application object.
#include <dlfcn.h>

#include "app/arx_vemo_cad_app.h"
#include "host/runtime/editor.h"

namespace {

CArxVemoCadApp g_app;

// The module is attached to the process: remember its image and set up the host's
// user-interface extension library before the host sends the first message. There is no
// class-library extension module or resource chain to set up on this platform.
struct ModuleAttach {
  ModuleAttach() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&TheApp), &info) != 0) g_app.SetModuleInstance(info.dli_fbase);
    InitAcUiDLL();
  }
};
ModuleAttach g_attach;

}  // namespace

CArxVemoCadApp& TheApp() { return g_app; }

extern "C" __attribute__((visibility("default"))) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode message,
                                                                                  void* packet) {
  return g_app.Dispatch(message, packet);
}

// The host interface version this module is built for (major version 19, the 2014 family of
// the host); a host of another version refuses the module.
extern "C" __attribute__((visibility("default"))) int acrxGetApiVersion() { return 19; }
