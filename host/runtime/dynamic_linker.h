// The host's dynamic linker: loads and unloads modules and knows the host's own raster-image
// module by its file name.
//
// A module file is loaded with ArxModule, sent kInitAppMsg with its application id, then
// kLoadDwgMsg for every drawing already open; later drawings get kLoadDwgMsg from the document
// manager as they open. Unloading sends kUnloadDwgMsg for every open drawing, then
// kUnloadAppMsg, removes any command the module left registered, and closes the file.
//
// The raster-image module "acISMobj19.dbx" is built into the host: loading it only switches
// raster images on in the drawing database (acdbSetRasterModuleLoaded). It fails when SEALCAD_FAIL_IMAGE_MODULE=1 is set in the environment or
// setImageModuleFails(true) was called, so the failure path can be exercised.
//
// The linker of the process (acrxDynamicLinker(), also acrxSysRegistry() key "DynamicLinker")
// owns every loaded module until it is unloaded or the process ends. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/runtime/ads.h"
#include "host/runtime/arx_module.h"
#include "host/runtime/sys_registry.h"

inline constexpr const ACHAR* ACRX_DYNAMIC_LINKER = u"DynamicLinker";
inline constexpr const ACHAR* kImageModuleName = u"acISMobj19.dbx";

class AcRxDynamicLinker : public AcRxService {
 public:
  // Loads a module by file name (a path, or the image module's name). `printit` prints the
  // reason of a failure on the command line. False on any failure, also when the module
  // answers kInitAppMsg with an error (it is then unloaded again).
  bool loadModule(const ACHAR* fileName, bool printit, bool asCmd = false);
  // Unloads by path or by file name; false when it is not loaded or the module did not unlock
  // itself (a locked application stays until the process ends).
  bool unloadModule(const ACHAR* fileName, bool printit);
  bool unlockApplication(void* appId);
  bool lockApplication(void* appId);
  bool isApplicationLocked(void* appId) const;
  bool registerAppMDIAware(void* appId);

  // Host side.
  // Sends `message` with `packet` to every loaded module, in load order.
  void sendToModules(AcRx::AppMsgCode message, void* packet);
  // Unloads every module, newest first, whether locked or not (the host is quitting).
  void unloadAll();
  std::vector<std::string> loadedModules() const;
  bool imageModuleLoaded() const { return imageModuleLoaded_; }
  void setImageModuleFails(bool fails) { imageModuleFailsSetting_ = fails ? 1 : 0; }
  // The reason of the last failed load or unload.
  const std::string& lastError() const { return lastError_; }

 private:
  bool imageModuleFails() const;
  ArxModule* findByAppId(void* appId) const;
  void unload(std::size_t index);

  std::vector<std::unique_ptr<ArxModule>> modules_;
  bool imageModuleLoaded_ = false;
  int imageModuleFailsSetting_ = -1;  // -1: follow the environment
  std::string lastError_;
};

AcRxDynamicLinker* acrxDynamicLinker();
bool acrxRegisterAppMDIAware(void* appId);
