/*
 * Runs one host session. The constructor installs the frontend and keeps the old one, passes the
 * key folder through the environment, clears the document manager's save-failure flag and sets its
 * lock wait. After each success, loadModule and openDrawing run the strings queued in the command
 * processor. finish closes the documents and unloads the modules once; the destructor calls it
 * before restoring the previous frontend. A save failure seen by finish raises the returned status
 * and is printed at most once.
 */
#include "tools/sealcad/host_session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/runtime/command_processor.h"
#include "host/runtime/document_manager.h"
#include "host/runtime/dynamic_linker.h"
#include "host/runtime/text_escape.h"
#include "platform/os/codepage.h"
#include "tools/sealcad/exit_status.h"

std::string defaultModulePath() {
  std::error_code ec;
  // When this link cannot be read, the fallback path below is relative to the current directory
  // rather than to the executable.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "../lib/sealcad/ArxVemoCad.arx";
  return (self.parent_path() / ".." / "lib" / "sealcad" / "ArxVemoCad.arx").lexically_normal().string();
}

std::chrono::milliseconds lockWaitFromEnvironment() {
  const char* text = std::getenv("SEALCAD_LOCK_WAIT");
  if (!text || !*text) return kDefaultLockWait;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // The negated comparison refuses NaN as well as negatives, and the end check refuses trailing
  // text. For example "2.5" gives 2500 ms, while "2s" or "-1" give the default.
  if (*end != '\0' || !(seconds >= 0) || seconds > 3600) return kDefaultLockWait;
  // The cast truncates, so "0.0005" gives 0 ms.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

HostSession::HostSession(HostFrontend& frontend, const GlobalOptions& options)
    : options_(options), previousFrontend_(setHostFrontend(&frontend)) {
  // The key device library finds its folder through the environment, so the module and the
  // libraries it loads see the same setting without any interface between them.
  if (options_.ukey) setenv("SEALCAD_UKEY", options_.ukey->c_str(), 1);
  // Cleared here so that finish reports only save failures that happen during this session.
  acDocManagerPtr()->clearSaveFailed();
  acDocManagerPtr()->setLockWait(lockWaitFromEnvironment());
}

HostSession::~HostSession() {
  // The status returned here is dropped. A caller that wants the adjusted status calls finish
  // itself, and finished_ then stops this call from closing and unloading again.
  finish(kExitOk);
  setHostFrontend(previousFrontend_);
}

HostSession::ModuleOutcome HostSession::loadModule(std::string* message) {
  if (options_.noModule) return ModuleOutcome::Skipped;
  const std::string path = options_.module ? *options_.module : defaultModulePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    *message = "module " + escapeForDisplayUtf8(path) + " does not exist";
    return ModuleOutcome::Missing;
  }
  AcRxDynamicLinker* linker = acrxDynamicLinker();
  if (!linker->loadModule(platform::Utf8ToUtf16Lossy(path).c_str(), false)) {
    *message = escapeForDisplayUtf8(linker->lastError());
    return ModuleOutcome::Failed;
  }
  // Commands the module queued while loading run now, before any drawing is opened.
  hostCommandProcessor().runQueuedStrings();
  return ModuleOutcome::Loaded;
}

int HostSession::openDrawing(const std::string& path, bool readOnly, const std::string& saveTo, AcApDocument** doc,
                             std::string* message, bool readOnlyFallback) {
  std::string error;
  AcApDocument* opened = nullptr;
  if (acDocManagerPtr()->openDocument(path, readOnly, &opened, &error, saveTo) != Acad::eOk) {
    *message = escapeForDisplayUtf8(error);
    return kExitUnreadable;
  }
  // *doc is set before the read-only check, so the caller gets the document in the unwritable case
  // too.
  if (doc) *doc = opened;
  // Asked to write a drawing the host could only open read-only: refused before any command
  // runs, so nothing is signed or revoked that could not be saved.
  if (!readOnly && opened->isReadOnly()) {
    *message = escapeForDisplayUtf8(opened->readOnlyReason());
    // With the fallback the result is kExitOk, but *message still holds the reason.
    if (!readOnlyFallback) return kExitUnwritable;
  }
  hostCommandProcessor().runQueuedStrings();
  return kExitOk;
}

int HostSession::finish(int status) {
  if (!finished_) {
    finished_ = true;
    // Documents close before modules unload, so the still-loaded modules see their drawings go.
    acDocManagerPtr()->closeAll();
    acrxDynamicLinker()->unloadAll();
  }
  // This is checked on every call, not only the first, so a save that fails while closing still
  // counts.
  if (acDocManagerPtr()->saveFailed()) {
    if (!saveFailureReported_) {
      saveFailureReported_ = true;
      std::fprintf(stderr, "sealcad: %s\n", escapeForDisplayUtf8(acDocManagerPtr()->saveFailureText()).c_str());
    }
    // moreSevere decides whether kExitUnwritable replaces the status passed in.
    status = moreSevere(status, kExitUnwritable);
  }
  return status;
}
