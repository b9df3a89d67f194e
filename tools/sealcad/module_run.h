// Shared steps of sealcad's module subcommands (sign, verify, revoke): loading the module
// with a message on failure, and running one of its commands with a dialog frontend
// installed for the length of the command.
#pragma once

#include <string>

#include "platform/dui/frontend.h"
#include "tools/sealcad/host_session.h"

// Loads the module; false after printing why on standard error (the subcommand then ends
// with kExitRefused).
bool LoadModuleOrSay(HostSession& session, const char* subcommand);

// Runs `command` with `dialogs` as the dialog frontend, then the strings it queued. False
// when the host does not know the command.
bool RunModuleCommand(const std::u16string& command, dui::Frontend& dialogs);

// The path of the module the session loaded (for looking up its exported functions).
std::string ModulePath(const GlobalOptions& global);

// The module's exported report of its last verification (JSON text), or nullptr when the
// loaded module at `modulePath` exports none. The module must already be loaded.
using VerificationReportFn = const char* (*)();
VerificationReportFn FindVerificationReport(const std::string& modulePath);
