// One loaded module (a shared object exporting acrxEntryPoint and acrxGetApiVersion).
//
// ArxModule::open loads the file with dlopen, finds both entry points and refuses a module
// built for another host interface version; it sends no message. The object owns the dlopen
// handle and closes it when destroyed, so it must outlive every call into the module and
// every pointer (command handlers, reactors) the module has handed to the host.
#pragma once

#include <memory>
#include <string>

#include "host/runtime/ads.h"

class ArxModule {
 public:
  // nullptr with a message in *error (the file cannot be opened, an entry point is missing,
  // or the interface version is not kHostApiVersion).
  static std::unique_ptr<ArxModule> open(const std::string& path, std::string* error);
  ~ArxModule();
  ArxModule(const ArxModule&) = delete;
  ArxModule& operator=(const ArxModule&) = delete;

  // Calls the module's entry point. The packet is the module's application id for the
  // application messages and the document for the drawing messages.
  AcRx::AppRetCode send(AcRx::AppMsgCode message, void* packet);

  const std::string& path() const { return path_; }
  // The application id the module receives with kInitAppMsg and passes back to the linker.
  void* appId() { return this; }

  // The load address of the module's image, to tell which function pointers belong to it.
  const void* imageBase() const { return imageBase_; }

  bool unlocked = false;  // set by the module: the host may unload it
  bool mdiAware = false;  // set by the module: it works with several open drawings

 private:
  ArxModule(std::string path, void* handle, AcrxEntryPointFn entry);
  std::string path_;
  void* handle_;
  AcrxEntryPointFn entry_;
  const void* imageBase_ = nullptr;
};
