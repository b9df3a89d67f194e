/*
 * Loads a module's shared object with dlopen, checks that it exports acrxEntryPoint and
 * acrxGetApiVersion and that the version it reports is kHostApiVersion, and only then wraps the
 * handle in an ArxModule. Each failed check closes the handle before returning, so a refused
 * module does not stay loaded. The object forwards messages to the entry point and closes the
 * library when it is destroyed.
 */
#include "host/runtime/arx_module.h"

#include <dlfcn.h>

ArxModule::ArxModule(std::string path, void* handle, AcrxEntryPointFn entry)
    : path_(std::move(path)), handle_(handle), entry_(entry) {
  Dl_info info{};
  // dladdr finds the image that contains the entry function. If the lookup fails, imageBase_ stays
  // nullptr.
  if (dladdr(reinterpret_cast<const void*>(entry), &info)) imageBase_ = info.dli_fbase;
}

ArxModule::~ArxModule() {
  if (handle_) dlclose(handle_);
}

std::unique_ptr<ArxModule> ArxModule::open(const std::string& path, std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return nullptr;
  };
  // RTLD_LOCAL keeps one module's symbols from satisfying another's; RTLD_NOW reports a
  // missing dependency here rather than in the middle of a command.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail("cannot load module " + path + ": " + (why ? why : "unknown error"));
  }
  auto entry = reinterpret_cast<AcrxEntryPointFn>(dlsym(handle, "acrxEntryPoint"));
  auto version = reinterpret_cast<AcrxGetApiVersionFn>(dlsym(handle, "acrxGetApiVersion"));
  if (!entry || !version) {
    dlclose(handle);
    return fail("cannot load module " + path + ": it does not export acrxEntryPoint and acrxGetApiVersion");
  }
  // Calling the version function runs module code before any message has been sent to the module.
  const int built = version();
  if (built != kHostApiVersion) {
    dlclose(handle);
    return fail("cannot load module " + path + ": it was built for host interface version " +
                std::to_string(built) + ", this host offers version " + std::to_string(kHostApiVersion));
  }
  return std::unique_ptr<ArxModule>(new ArxModule(path, handle, entry));
}

AcRx::AppRetCode ArxModule::send(AcRx::AppMsgCode message, void* packet) { return entry_(message, packet); }
