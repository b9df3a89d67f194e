/*
 * Opens the key device library with dlopen, resolves six exported functions into a KeyLibrary's
 * pointers, and closes the handle when the struct is destroyed. KeyCertificateCount shows the
 * order of calls: Load, optionally setFolder, create an operator, query it, then release it.
 */
#include "tools/sealcad/key_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "tools/sealcad/module_run.h"

KeyLibrary::~KeyLibrary() {
  if (handle != nullptr) dlclose(handle);
}

bool KeyLibrary::Load(const std::string& path) {
  // RTLD_LOCAL keeps the library's symbols out of the global namespace used by later loads.
  handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  create = reinterpret_cast<decltype(create)>(dlsym(handle, "CreateKeyOpertor"));
  release = reinterpret_cast<decltype(release)>(dlsym(handle, "ReleaseKeyOpertor"));
  setFolder = reinterpret_cast<decltype(setFolder)>(dlsym(handle, "SetKeyDeviceFolder"));
  decode = reinterpret_cast<decltype(decode)>(dlsym(handle, "DecodeCert"));
  releaseParser = reinterpret_cast<decltype(releaseParser)>(dlsym(handle, "ReleaseCertParser"));
  describe = reinterpret_cast<decltype(describe)>(dlsym(handle, "DescribeKeySlot"));
  // The handle stays open even when a symbol is missing; the destructor closes it either way.
  return create && release && setFolder && decode && releaseParser && describe;
}

std::string KeyLibraryPath(const GlobalOptions& global) {
  return (std::filesystem::path(ModulePath(global)).parent_path() / "ElectronicSealSkf.so").string();
}

int KeyCertificateCount(const GlobalOptions& global) {
  KeyLibrary library;
  if (!library.Load(KeyLibraryPath(global))) return -1;
  if (global.ukey) library.setFolder(global.ukey->c_str());
  IKeyOperator* key = nullptr;
  if (library.create(&key, u"") != 0 || key == nullptr) return -1;
  const int count = key->GetCertCount(0);
  library.release(key);
  // A negative count is reported as 0, so -1 means only that the library could not be loaded or
  // used.
  return count < 0 ? 0 : count;
}
