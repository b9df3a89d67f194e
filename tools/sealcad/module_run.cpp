/*
 * Provides helpers for the subcommands that need the module. LoadModuleOrSay loads it with
 * standard output briefly sent to standard error, and explains any failure. RunModuleCommand
 * installs a dialog frontend for one command and its queued strings only. FindVerificationReport
 * looks up an export of the module that is already loaded, without loading it again.
 */
#include "tools/sealcad/module_run.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "host/runtime/command_processor.h"

namespace {

// Standard output goes to standard error while the module starts: what it prints then (the
// key library's load outcome) is a diagnostic, and standard output carries only results.
HostSession::ModuleOutcome LoadQuietly(HostSession& session, std::string* message) {
  // Both the C++ and the C buffers are flushed before the swap, so earlier output still reaches
  // the real standard output; the flushes after loading push the module's output to standard
  // error.
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  // If dup fails, nothing is redirected and the module's output goes to standard output.
  if (saved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  const HostSession::ModuleOutcome outcome = session.loadModule(message);
  std::cout.flush();
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  return outcome;
}

}  // namespace

bool LoadModuleOrSay(HostSession& session, const char* subcommand) {
  std::string message;
  switch (LoadQuietly(session, &message)) {
    case HostSession::ModuleOutcome::Loaded:
      return true;
    case HostSession::ModuleOutcome::Skipped:
      std::cerr << "sealcad: '" << subcommand << "' needs the module\n";
      return false;
    // Missing and Failed both arrive with a message that loadModule has already escaped for
    // display.
    default:
      std::cerr << "sealcad: " << message << "\n";
      return false;
  }
}

bool RunModuleCommand(const std::u16string& command, dui::Frontend& dialogs) {
  dui::SetDefaultFrontend(&dialogs);
  const bool ran = hostCommandProcessor().runCommand(command);
  hostCommandProcessor().runQueuedStrings();
  // Cleared afterwards, so no dialog frontend stays installed once the command has run.
  dui::SetDefaultFrontend(nullptr);
  return ran;
}

std::string ModulePath(const GlobalOptions& global) { return global.module ? *global.module : defaultModulePath(); }

VerificationReportFn FindVerificationReport(const std::string& modulePath) {
  // RTLD_NOLOAD returns a handle only when the module is already in the process, so nothing is
  // loaded here.
  void* handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto fn = reinterpret_cast<VerificationReportFn>(dlsym(handle, "ArxVemoCadVerificationReport"));
  dlclose(handle);  // drops only the reference taken above
  return fn;
}
