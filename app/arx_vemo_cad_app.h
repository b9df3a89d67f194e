// The module's application object: one static instance (TheApp()) that the exported entry
// point hands every host message to.
//
// Initialisation registers the change-tracking entity class and the "MyGroup" commands (the
// frame's part), builds the pull-down menu, registers the three seal commands, loads the
// host's raster-image module, preloads the key device library, starts the seal-and-key service
// and remembers the host main window. Unload removes the commands, the entity class and the
// image module; the menu, the service and every process-wide value stay until the process
// ends. After each drawing load the seal pictures of that drawing are rebuilt. Main thread only.
#pragma once

#include "app/app_frame.h"

class CArxVemoCadApp : public AcRxArxApp {
 public:
  CArxVemoCadApp();

  AcRx::AppRetCode On_kInitAppMsg(void* appId) override;
  AcRx::AppRetCode On_kUnloadAppMsg(void* appId) override;
  AcRx::AppRetCode On_kLoadDwgMsg(void* document) override;
  void RegisterServerComponents() override {}
};

CArxVemoCadApp& TheApp();
