/*
 * Loads and unloads modules for the host and sends them application messages. loadModule handles
 * the built-in image module by name only, without a file; other paths become ArxModule entries in
 * modules_, in load order. unload() is the single teardown path: it tells the module about every
 * open document and its own unloading, strips commands whose handlers live in its code, then
 * destroys the entry. The lock flag on each ArxModule decides whether unloadModule may remove it,
 * while unloadAll ignores it.
 */
#include "host/runtime/dynamic_linker.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/db/database.h"
#include "host/runtime/command_stack.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/editor.h"
#include "platform/os/codepage.h"

namespace {

// Returns the part after the last '/' or '\\'. For example, "dir\\a.arx" gives "a.arx", and a name
// with no separator is returned whole.
std::u16string_view fileNamePart(std::u16string_view path) {
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Compares only the file-name part, ignoring ASCII case, so any directory or letter case of that
// name counts.
bool isImageModule(std::u16string_view name) { return equalsIgnoringAsciiCase(fileNamePart(name), kImageModuleName); }

// The base address of the shared object that holds `address`, or nullptr.
const void* objectBase(const void* address) {
  // dladdr answers zero for an address that lies in no loaded object, and then nullptr is
  // returned.
  Dl_info info{};
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace

// An explicit setting (0 or 1) wins; at -1 the environment variable decides, and only the exact
// text "1" makes the load fail.
bool AcRxDynamicLinker::imageModuleFails() const {
  if (imageModuleFailsSetting_ >= 0) return imageModuleFailsSetting_ == 1;
  const char* env = std::getenv("SEALCAD_FAIL_IMAGE_MODULE");
  return env && std::strcmp(env, "1") == 0;
}

bool AcRxDynamicLinker::loadModule(const ACHAR* fileName, bool printit, bool /*asCmd*/) {
  const std::u16string_view name = fileName ? std::u16string_view(fileName) : std::u16string_view();
  // Keeps the reason in lastError_ for later queries, prints it only when asked, and returns false
  // so each failure is one return statement.
  auto fail = [&](std::string message) {
    lastError_ = std::move(message);
    if (printit) acutPrintf(u"\n%s\n", platform::Utf8ToUtf16Lossy(lastError_).c_str());
    return false;
  };
  if (name.empty()) return fail("cannot load a module without a file name");
  // The image module never reaches ArxModule. Loading it again just sets the flags again and
  // succeeds.
  if (isImageModule(name)) {
    if (imageModuleFails()) return fail("cannot load the raster-image module acISMobj19.dbx");
    imageModuleLoaded_ = true;
    acdbSetRasterModuleLoaded(true);
    return true;
  }
  // Duplicates are detected only by the exact UTF-8 path text, not by file name as in
  // unloadModule.
  const std::string path = platform::Utf16ToUtf8Lossy(name);
  const bool already = std::any_of(modules_.begin(), modules_.end(),
                                   [&](const std::unique_ptr<ArxModule>& m) { return m->path() == path; });
  if (already) return true;  // loading a loaded module again changes nothing
  std::string error;
  auto module = ArxModule::open(path, &error);
  if (!module) return fail(error);
  // The entry joins modules_ before kInitAppMsg so that unload() can tear it down by index when
  // the module refuses. The raw pointer stays valid because the unique_ptr in the list owns the
  // same object.
  ArxModule* raw = module.get();
  modules_.push_back(std::move(module));
  if (raw->send(AcRx::kInitAppMsg, raw->appId()) != AcRx::kRetOK) {
    // The position is searched for instead of assumed to be last, since the list may change while
    // the module handles its message.
    const auto it = std::find_if(modules_.begin(), modules_.end(),
                                 [&](const std::unique_ptr<ArxModule>& m) { return m.get() == raw; });
    unload(static_cast<std::size_t>(it - modules_.begin()));
    return fail("module " + path + " refused to initialise");
  }
  // Only a module that accepted kInitAppMsg is told about the drawings already open.
  for (AcApDocument* doc : acDocManagerPtr()->documents()) raw->send(AcRx::kLoadDwgMsg, doc);
  return true;
}

bool AcRxDynamicLinker::unloadModule(const ACHAR* fileName, bool printit) {
  const std::u16string_view name = fileName ? std::u16string_view(fileName) : std::u16string_view();
  auto fail = [&](std::string message) {
    lastError_ = std::move(message);
    if (printit) acutPrintf(u"\n%s\n", platform::Utf8ToUtf16Lossy(lastError_).c_str());
    return false;
  };
  // An empty or null name skips this branch and ends as "not loaded" below.
  if (isImageModule(name)) {
    if (!imageModuleLoaded_) return fail("the raster-image module is not loaded");
    imageModuleLoaded_ = false;
    acdbSetRasterModuleLoaded(false);
    return true;
  }
  // Matches either the full path or just the file name. For example, "x/foo.arx" finds a module
  // loaded from "/abs/foo.arx" because both end in "foo.arx". The first match in load order is
  // taken.
  const std::string wanted = platform::Utf16ToUtf8Lossy(name);
  const std::string wantedFile = platform::Utf16ToUtf8Lossy(fileNamePart(name));
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    const std::string& path = modules_[i]->path();
    const std::string file = platform::Utf16ToUtf8Lossy(fileNamePart(platform::Utf8ToUtf16Lossy(path)));
    if (path != wanted && file != wantedFile) continue;
    // A module stays locked until it calls unlockApplication with its own application id.
    if (!modules_[i]->unlocked) return fail("module " + path + " is locked and cannot be unloaded");
    unload(i);
    return true;
  }
  return fail("module " + wanted + " is not loaded");
}

void AcRxDynamicLinker::unload(std::size_t index) {
  ArxModule* module = modules_[index].get();
  for (AcApDocument* doc : acDocManagerPtr()->documents()) module->send(AcRx::kUnloadDwgMsg, doc);
  module->send(AcRx::kUnloadAppMsg, module->appId());
  // A module that forgot to remove a command would leave a handler pointing into unmapped
  // code; the host removes such commands itself before closing the file.
  std::vector<AcEdCommandEntry> leftovers;
  for (const AcEdCommandEntry& e : acedRegCmds()->commands()) {
    const void* handlerBase = objectBase(reinterpret_cast<const void*>(e.handler));
    // A handler counts as the module's only when dladdr places it in the same loaded object as the
    // module's image base.
    if (handlerBase && handlerBase == module->imageBase()) leftovers.push_back(e);
  }
  for (const AcEdCommandEntry& e : leftovers) acedRegCmds()->removeCmd(e.group.c_str(), e.globalName.c_str());
  // Erasing the entry destroys the ArxModule, and this happens only after every message and
  // command removal is done.
  modules_.erase(modules_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Always takes the last entry, so modules go newest first and each one's index stays valid.
void AcRxDynamicLinker::unloadAll() {
  while (!modules_.empty()) unload(modules_.size() - 1);
}

void AcRxDynamicLinker::sendToModules(AcRx::AppMsgCode message, void* packet) {
  // A module may load or unload modules from its handler; walk a snapshot of raw pointers and
  // skip any that went away meanwhile.
  std::vector<ArxModule*> snapshot;
  for (auto& m : modules_) snapshot.push_back(m.get());
  for (ArxModule* m : snapshot) {
    const bool alive = std::any_of(modules_.begin(), modules_.end(),
                                   [&](const std::unique_ptr<ArxModule>& p) { return p.get() == m; });
    if (alive) m->send(message, packet);
  }
}

// The image module has no path and is listed last under its file name.
std::vector<std::string> AcRxDynamicLinker::loadedModules() const {
  std::vector<std::string> paths;
  for (const auto& m : modules_) paths.push_back(m->path());
  if (imageModuleLoaded_) paths.emplace_back("acISMobj19.dbx");
  return paths;
}

// Linear search by application id; nullptr when no loaded module has that id.
ArxModule* AcRxDynamicLinker::findByAppId(void* appId) const {
  for (const auto& m : modules_)
    if (m->appId() == appId) return m.get();
  return nullptr;
}

// Only clears the lock flag. The module is removed later by unloadModule.
bool AcRxDynamicLinker::unlockApplication(void* appId) {
  ArxModule* m = findByAppId(appId);
  if (!m) return false;
  m->unlocked = true;
  return true;
}

bool AcRxDynamicLinker::lockApplication(void* appId) {
  ArxModule* m = findByAppId(appId);
  if (!m) return false;
  m->unlocked = false;
  return true;
}

// An unknown id counts as not locked.
bool AcRxDynamicLinker::isApplicationLocked(void* appId) const {
  const ArxModule* m = findByAppId(appId);
  return m && !m->unlocked;
}

bool AcRxDynamicLinker::registerAppMDIAware(void* appId) {
  ArxModule* m = findByAppId(appId);
  if (!m) return false;
  m->mdiAware = true;
  return true;
}

// Created on first call and kept until the process ends, so every caller shares one module list.
AcRxDynamicLinker* acrxDynamicLinker() {
  static AcRxDynamicLinker linker;
  return &linker;
}

bool acrxRegisterAppMDIAware(void* appId) { return acrxDynamicLinker()->registerAppMDIAware(appId); }
