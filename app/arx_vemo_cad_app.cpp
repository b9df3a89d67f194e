#include "app/arx_vemo_cad_app.h"

#include "app/command_table.h"
#include "app/host_main_window.h"
#include "app/key_library_preload.h"
#include "app/seal_menu.h"
#include "app/system_parts.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/editor.h"
#include "ui/remembered_values.h"

CArxVemoCadApp::CArxVemoCadApp()
    : AcRxArxApp(/*unlocked=*/true, /*mdiAware=*/true, ModuleClassTable(), FrameCommandTable()) {}

AcRx::AppRetCode CArxVemoCadApp::On_kInitAppMsg(void* appId) {
  const AcRx::AppRetCode status = AcRxArxApp::On_kInitAppMsg(appId);
  // The frame has unlocked the application and made it MDI-aware already; asking again
  // changes nothing and keeps the order of the host's usual start-up.
  acrxDynamicLinker()->unlockApplication(appId);
  acrxRegisterAppMDIAware(appId);

  CreateSealMenu();
  RegisterSealCommands();

  auto* linker = static_cast<AcRxDynamicLinker*>(acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER));
  // The seal pictures are raster images, which only exist while the host's image module is
  // loaded. Without it the commands still register; placing a picture then fails and says so.
  if (linker == nullptr || !linker->loadModule(kImageModuleName, true, false)) acutPrintf(u"无法加载acISMobj19.dbx\n");

  PreloadKeyLibrary(KeyLibraryPath());
  StartSealService();
  HostMainWindow = acedGetAcadFrame();
  return status;
}

AcRx::AppRetCode CArxVemoCadApp::On_kUnloadAppMsg(void* appId) {
  const AcRx::AppRetCode status = AcRxArxApp::On_kUnloadAppMsg(appId);
  RemoveSealCommandGroups();
  if (auto* linker = static_cast<AcRxDynamicLinker*>(acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER)))
    (void)linker->unloadModule(kImageModuleName, false);
  // The remembered PIN and dialog choices do not outlive the module.
  ui::WipeRememberedValues();
  return status;
}

AcRx::AppRetCode CArxVemoCadApp::On_kLoadDwgMsg(void* document) {
  ReloadSealPicturesOf(static_cast<AcApDocument*>(document));
  return AcRx::kRetOK;
}
