#include "tools/sealcad/module_run.h"

#include <iostream>

#include "host/runtime/command_processor.h"

bool LoadModuleOrSay(HostSession& session, const char* subcommand) {
  std::string message;
  switch (session.loadModule(&message)) {
    case HostSession::ModuleOutcome::Loaded:
      return true;
    case HostSession::ModuleOutcome::Skipped:
      std::cerr << "sealcad: '" << subcommand << "' needs the module\n";
      return false;
    default:
      std::cerr << "sealcad: " << message << "\n";
      return false;
  }
}

bool RunModuleCommand(const std::u16string& command, dui::Frontend& dialogs) {
  dui::SetDefaultFrontend(&dialogs);
  const bool ran = hostCommandProcessor().runCommand(command);
  hostCommandProcessor().runQueuedStrings();
  dui::SetDefaultFrontend(nullptr);
  return ran;
}

std::string ModulePath(const GlobalOptions& global) { return global.module ? *global.module : defaultModulePath(); }
