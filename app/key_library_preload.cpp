#include "app/key_library_preload.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

#include "platform/os/paths.h"
#include "support/helpers.h"

std::string KeyLibraryPath() {
  return platform::ToNativePath(platform::JoinPath(getModuleFolder(), u"ElectronicSealSkf.so"));
}

bool PreloadKeyLibrary(const std::string& path) {
  errno = 0;
  // RTLD_NOW resolves every symbol here, so a missing dependency fails now and not in the
  // middle of a signing. The library's own run path names its folder for its dependencies.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const int code = errno;
    const char* reason = dlerror();
    std::fprintf(stderr, "err=%d", code);
    // The loader's reason names the file and what was wrong with it, which a number cannot.
    if (reason != nullptr) std::fprintf(stderr, " (%s)", reason);
    std::fprintf(stderr, "\n");
    return false;
  }
  std::fprintf(stderr, "OK\n");
  return true;
}
